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

# cryptor_core_library(name SOURCES...) declares the object library of one
# folder of the core: no exceptions, no RTTI, hidden symbols, every warning.
function(cryptor_core_library name)
  add_library(${name} OBJECT ${ARGN})
  target_compile_options(${name} PRIVATE ${CRYPTOR_WARNINGS} -fno-exceptions -fno-rtti)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PUBLIC cryptor_base)
endfunction()
