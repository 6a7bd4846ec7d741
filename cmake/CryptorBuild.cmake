# Compiler settings shared by every target of the library.

set(CRYPTOR_WARNINGS -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow)
if(CRYPTOR_WERROR)
  list(APPEND CRYPTOR_WARNINGS -Werror)
endif()

if(CRYPTOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  # The 32-bit ARM sanitizer runtime uses 64-bit atomics from libatomic.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    add_link_options(-latomic)
  endif()
endif()

# Hardening, as the Android NDK builds every native library: stack
# protection everywhere, and, in the library's own code when it is
# optimised, libc calls checked against the sizes the compiler knows
# (the tests' code may be built at -O0, where glibc refuses the define).
# Sanitizer builds leave the checked calls out: ASan intercepts the plain
# ones, and the checked forms would hide accesses from it. Every program
# and library is then linked to bind all symbols at load and make the
# relocated data read-only after (full RELRO), with a non-executable stack
# and a SHA-1 build-id note, the NDK's kind.
add_compile_options(-fstack-protector-strong)
set(CRYPTOR_FORTIFY "")
if(NOT CRYPTOR_SANITIZE)
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  set(CRYPTOR_FORTIFY "$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
endif()
add_link_options("LINKER:-z,relro" "LINKER:-z,now" "LINKER:-z,noexecstack" "LINKER:--build-id=sha1")

# cryptor_core_library(name SOURCES...) declares the object library of one
# folder of the core: no exceptions, no RTTI, hidden symbols, every warning.
function(cryptor_core_library name)
  add_library(${name} OBJECT ${ARGN})
  target_compile_options(${name} PRIVATE ${CRYPTOR_WARNINGS} ${CRYPTOR_FORTIFY} -fno-exceptions
                                         -fno-rtti)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PUBLIC cryptor_base)
  # The formats' limits are named once, in the C API's header, which the
  # core's sources read for them.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include)
endfunction()
