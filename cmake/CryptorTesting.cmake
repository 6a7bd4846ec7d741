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

# Peers used as oracles by differential tests. They exist on the host only;
# cross builds run the known-answer suites without them.
find_package(OpenSSL QUIET COMPONENTS Crypto)
find_package(ZLIB QUIET)
find_package(benchmark QUIET)

# cryptor_add_test(name SOURCES... [LIBS...]) builds one GoogleTest binary
# over cryptor_core and registers each of its tests with ctest (label unit).
function(cryptor_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${CRYPTOR_WARNINGS})
  target_link_libraries(${name} PRIVATE cryptor_core cryptor_testutil GTest::gtest_main ${T_LIBS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS unit)
endfunction()

# cryptor_add_bench(name SOURCES... [LIBS...] [DEFINES...]) builds one Google
# Benchmark binary with BM_CoreClock beside its benchmarks. Benchmarks are
# built in every configuration so they don't rot; `make bench` runs them.
function(cryptor_add_bench name)
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;DEFINES" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${PROJECT_SOURCE_DIR}/testutil/bench_clock.cc)
  target_compile_options(${name} PRIVATE ${CRYPTOR_WARNINGS})
  target_compile_definitions(${name} PRIVATE ${B_DEFINES})
  target_link_libraries(${name} PRIVATE cryptor_core cryptor_testutil benchmark::benchmark_main ${B_LIBS})
endfunction()

# The include arrows between folders and the absence of load-time code in the
# core's objects, checked on every build.
function(cryptor_add_layout_tests)
  set(objects)
  foreach(part ${ARGN})
    list(APPEND objects "$<TARGET_OBJECTS:${part}>")
  endforeach()
  add_test(NAME layout.include_arrows
           COMMAND ${PROJECT_SOURCE_DIR}/cmake/check_includes.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(layout.include_arrows PROPERTIES LABELS layout)
  # Sanitizers add constructors of their own to every object.
  if(CRYPTOR_SANITIZE)
    return()
  endif()
  set(objdump ${CMAKE_OBJDUMP})
  if(NOT objdump)
    set(objdump objdump)
  endif()
  add_test(NAME layout.no_load_time_code
           COMMAND ${PROJECT_SOURCE_DIR}/cmake/check_no_init_array.sh ${objdump}
                   ${objects}
           COMMAND_EXPAND_LISTS)
  set_tests_properties(layout.no_load_time_code PROPERTIES LABELS layout)
endfunction()
