# Test helpers: GoogleTest (prebuilt on the host, from source for cross
# builds), one function per kind of test, and the layout checks.

set(CRYPTOR_GTEST_SOURCE_DIR "" CACHE PATH
    "Build GoogleTest from these sources instead of using the installed one")
if(CRYPTOR_GTEST_SOURCE_DIR)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${CRYPTOR_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Peers used as oracles by differential tests: the host's, or in a cross
# build the target's from CRYPTOR_TARGET_ROOT (see CryptorToolchain.cmake).
# Without them the known-answer suites run alone.
find_package(OpenSSL QUIET COMPONENTS Crypto)
find_package(ZLIB QUIET)
if(CRYPTOR_TARGET_ROOT AND NOT (TARGET OpenSSL::Crypto AND TARGET ZLIB::ZLIB))
  message(FATAL_ERROR "No libcrypto or zlib for the target in ${CRYPTOR_TARGET_ROOT}: the "
                      "differential suites would not run")
endif()
if(CMAKE_CROSSCOMPILING AND TARGET OpenSSL::Crypto)
  # Debian keeps OpenSSL's configuration header in the multiarch folder,
  # which a cross compiler does not search in the target root.
  set(multiarch_include ${OPENSSL_INCLUDE_DIR}/${CMAKE_LIBRARY_ARCHITECTURE})
  if(EXISTS ${multiarch_include}/openssl/configuration.h)
    set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
                                                        ${multiarch_include})
  endif()
endif()
find_package(benchmark QUIET)

# nlohmann/json, header-only (Debian's nlohmann-json3-dev), which the vector
# suites read the conformance vectors with, taken from the host in every
# build: it is the same for every target. A cross build cannot put the
# host's /usr/include on its path (its C headers would win over the
# target's, and -isystem /usr/include breaks libstdc++'s #include_next), so
# the tests see the one folder through a link of their own in
# CRYPTOR_JSON_INCLUDE.
find_path(CRYPTOR_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT CRYPTOR_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev): the "
                      "vector tests need it; or build without tests (CRYPTOR_BUILD_TESTS=OFF)")
endif()
set(CRYPTOR_JSON_INCLUDE ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${CRYPTOR_JSON_INCLUDE})
file(CREATE_LINK ${CRYPTOR_NLOHMANN_JSON_DIR}/nlohmann ${CRYPTOR_JSON_INCLUDE}/nlohmann SYMBOLIC)

# In a cross build each start of a program under the emulator costs (over a
# second with ASan under qemu), so there a test binary is one ctest rather
# than one per test, and the tests' own code, which the host build already
# compiles optimised and checks for warnings, is compiled at -O0 in a third
# of the time (at -O1 with the sanitizers, whose checks slow -O0 code down
# too much: the arm64 digest suite ran 38 s instead of 12 under qemu). The
# code under test keeps the project's flags.
if(CMAKE_CROSSCOMPILING)
  set(test_per_binary ON)
  if(CRYPTOR_SANITIZE)
    set(test_code_flags -O1)
  else()
    set(test_code_flags -O0)
  endif()
else()
  set(test_per_binary OFF)
  set(test_code_flags "")
endif()
option(CRYPTOR_TEST_PER_BINARY "One ctest per test binary instead of one per test"
       ${test_per_binary})
set(CRYPTOR_TEST_CODE_FLAGS "${test_code_flags}" CACHE STRING
    "Extra compile flags of the tests' own sources (not of the code under test)")

# The CPU without the hash and checksum extensions that CPU_VARIANTS tests
# run on too: qemu-arm's cortex-a15 in a 32-bit ARM build (from the
# toolchain file), qemu-x86_64's Nehalem (no SHA-NI, no PCLMULQDQ) in a
# native x86-64 build. AArch64 runs on qemu's default CPU, which has them;
# so do this machine's x86 cores, natively.
if(NOT CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64"
   AND NOT CRYPTOR_SANITIZE)
  find_program(CRYPTOR_QEMU_X86_64 qemu-x86_64)
  if(CRYPTOR_QEMU_X86_64)
    set(CRYPTOR_PLAIN_CPU nehalem)
    set(CRYPTOR_PLAIN_CPU_EMULATOR ${CRYPTOR_QEMU_X86_64} -cpu Nehalem)
  endif()
endif()

# cryptor_add_test(name SOURCES... [LIBS...] [CPU_VARIANTS]) builds one
# GoogleTest binary over cryptor_core and registers its tests with ctest
# (label unit): each test, or with CRYPTOR_TEST_PER_BINARY the binary as one
# test of its name. With CPU_VARIANTS the whole binary also runs as
# <name>.cpu-<model> on the CPU without the extensions (label cpu), so that
# its suites cover the portable paths where the build's usual CPU takes the
# fast ones, and in every configuration as <name>.cpu-none with
# CRYPTOR_CPU_FEATURES=none (labels unit and cpu), the portable paths on
# the usual CPU, which the capability test sees take effect.
function(cryptor_add_test name)
  cmake_parse_arguments(T "CPU_VARIANTS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${CRYPTOR_WARNINGS} ${CRYPTOR_TEST_CODE_FLAGS})
  target_link_libraries(${name} PRIVATE cryptor_core cryptor_testutil GTest::gtest_main ${T_LIBS})
  # Under an emulator the capability test learns from the configuration
  # which extensions its CPU model has.
  set(env "")
  if(DEFINED CRYPTOR_EMULATED_CPU)
    set(env "CRYPTOR_EXPECT_CPU=${CRYPTOR_EMULATED_CPU}")
  endif()
  if(CRYPTOR_TEST_PER_BINARY)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 600 ENVIRONMENT "${env}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS unit ENVIRONMENT "${env}")
  endif()
  if(T_CPU_VARIANTS AND CRYPTOR_PLAIN_CPU)
    add_test(NAME ${name}.cpu-${CRYPTOR_PLAIN_CPU}
             COMMAND ${CRYPTOR_PLAIN_CPU_EMULATOR} $<TARGET_FILE:${name}>)
    set_tests_properties(${name}.cpu-${CRYPTOR_PLAIN_CPU}
                         PROPERTIES LABELS cpu TIMEOUT 600
                                    ENVIRONMENT "CRYPTOR_EXPECT_CPU=${CRYPTOR_PLAIN_CPU_FEATURES}")
  endif()
  if(T_CPU_VARIANTS)
    add_test(NAME ${name}.cpu-none COMMAND ${name})
    set_tests_properties(${name}.cpu-none PROPERTIES LABELS "unit;cpu" TIMEOUT 600 ENVIRONMENT
                         "CRYPTOR_CPU_FEATURES=none;CRYPTOR_EXPECT_CPU=")
  endif()
endfunction()

# cryptor_add_bench(name SOURCES... [LIBS...] [DEFINES...]) builds one Google
# Benchmark binary with BM_CoreClock beside its benchmarks. Benchmarks are
# built in every configuration so they don't rot; `make bench` runs them.
function(cryptor_add_bench name)
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;DEFINES" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${PROJECT_SOURCE_DIR}/bench/bench_clock.cc)
  target_compile_options(${name} PRIVATE ${CRYPTOR_WARNINGS})
  target_compile_definitions(${name} PRIVATE ${B_DEFINES})
  target_link_libraries(${name} PRIVATE cryptor_core cryptor_testutil benchmark::benchmark_main ${B_LIBS})
endfunction()

# The toolchain's binutils, so that the layout checks also read cross-built
# files: CRYPTOR_NM, CRYPTOR_READELF and CRYPTOR_OBJDUMP.
foreach(tool NM READELF OBJDUMP)
  if(CMAKE_${tool})
    set(CRYPTOR_${tool} ${CMAKE_${tool}})
  else()
    string(TOLOWER ${tool} CRYPTOR_${tool})
  endif()
endforeach()

# CRYPTOR_ALLOWED_NEEDED: the libraries a shipped shared library may need,
# as a regular expression. On ARM glibc's dynamic loader, loaded in every
# process, defines the stack-protector guard; sanitizer builds also need
# their runtimes (and, on ARM, libatomic).
set(CRYPTOR_ALLOWED_NEEDED "libc\\.so(\\.[0-9]+)?|ld-linux(-[a-z0-9_]+)?\\.so\\.[0-9]+")
if(CRYPTOR_SANITIZE)
  string(APPEND CRYPTOR_ALLOWED_NEEDED
         "|lib(asan|ubsan|atomic|clang_rt\\.[a-z_]+-[a-z0-9_]+)\\.so(\\.[0-9]+)*")
endif()

# The include arrows between folders and the absence of load-time code in the
# core's objects, checked on every build.
function(cryptor_add_layout_tests)
  set(objects)
  foreach(part ${ARGN})
    list(APPEND objects "$<TARGET_OBJECTS:${part}>")
  endforeach()
  add_test(NAME layout.include_arrows
           COMMAND ${PROJECT_SOURCE_DIR}/tests/scripts/check_includes.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(layout.include_arrows PROPERTIES LABELS layout)
  # Sanitizers add constructors of their own to every object.
  if(CRYPTOR_SANITIZE)
    return()
  endif()
  add_test(NAME layout.no_load_time_code
           COMMAND ${PROJECT_SOURCE_DIR}/tests/scripts/check_no_init_array.sh ${CRYPTOR_OBJDUMP}
                   ${objects}
           COMMAND_EXPAND_LISTS)
  set_tests_properties(layout.no_load_time_code PROPERTIES LABELS layout)
endfunction()
