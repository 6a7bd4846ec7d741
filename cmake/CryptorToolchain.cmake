# What every cross toolchain file of the project shares. A toolchain file
# sets these and includes this file:
#
#   CRYPTOR_TRIPLE     Debian's cross toolchain, with its target files in /usr/<triple>
#   CRYPTOR_MULTIARCH  Debian's name of the target's library folder (/usr/lib/<multiarch>)
#   CRYPTOR_DEB_ARCH   Debian's architecture (armel, arm64, i386), which names its JVM
#   CRYPTOR_PROCESSOR  CMAKE_SYSTEM_PROCESSOR
#   CRYPTOR_FLAGS      the ABI's compiler flags
#   CRYPTOR_COMPILER   gcc (Debian's <triple>-gcc) or clang (clang and lld 19, the
#                      NDK's generation, or CRYPTOR_CLANG_VERSION; with
#                      CRYPTOR_CLANG_TARGET)
#   CRYPTOR_RUNNER     how a target program runs here: qemu (qemu-user with
#                      CRYPTOR_QEMU) or loader (natively, through the target's
#                      own dynamic loader CRYPTOR_LOADER)
#
# CRYPTOR_TARGET_ROOT (from the command line or the environment) names a
# folder that tests/scripts/fetch_target_root.sh filled with Debian's JVM, libcrypto
# and zlib for the target: the differential suites then find their peers
# there and the JUnit suite runs in that JVM (CRYPTOR_TARGET_JAVA).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CRYPTOR_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${CRYPTOR_MULTIARCH})
set(crossroot /usr/${CRYPTOR_TRIPLE})

if(NOT DEFINED CRYPTOR_TARGET_ROOT AND DEFINED ENV{CRYPTOR_TARGET_ROOT})
  set(CRYPTOR_TARGET_ROOT $ENV{CRYPTOR_TARGET_ROOT})
endif()
# try_compile projects read this file again; they need the same root.
set(ENV{CRYPTOR_TARGET_ROOT} "${CRYPTOR_TARGET_ROOT}")

if(CRYPTOR_COMPILER STREQUAL "clang")
  # clang 19 and lld 19 are the NDK's generation; CRYPTOR_CLANG_VERSION=14
  # (command line or environment) takes Debian's default clang instead.
  if(NOT DEFINED CRYPTOR_CLANG_VERSION)
    if(DEFINED ENV{CRYPTOR_CLANG_VERSION})
      set(CRYPTOR_CLANG_VERSION $ENV{CRYPTOR_CLANG_VERSION})
    else()
      set(CRYPTOR_CLANG_VERSION 19)
    endif()
  endif()
  set(ENV{CRYPTOR_CLANG_VERSION} "${CRYPTOR_CLANG_VERSION}")
  set(CMAKE_C_COMPILER clang-${CRYPTOR_CLANG_VERSION})
  set(CMAKE_CXX_COMPILER clang++-${CRYPTOR_CLANG_VERSION})
  set(CMAKE_C_COMPILER_TARGET ${CRYPTOR_CLANG_TARGET})
  set(CMAKE_CXX_COMPILER_TARGET ${CRYPTOR_CLANG_TARGET})
  # clang finds Debian's cross gcc installation (headers, libstdc++, crt
  # files) from the target alone. No --sysroot: the cross libc.so linker
  # script names absolute paths, which lld would look for inside it.
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld")
  endforeach()
  # LLVM 14's archiver and object tools read what every clang writes.
  set(CMAKE_AR llvm-ar-14)
  set(CMAKE_RANLIB llvm-ranlib-14)
  set(CMAKE_NM llvm-nm-14)
  set(CMAKE_READELF llvm-readelf-14)
  set(CMAKE_OBJDUMP llvm-objdump-14)
else()
  set(CMAKE_C_COMPILER ${CRYPTOR_TRIPLE}-gcc)
  set(CMAKE_CXX_COMPILER ${CRYPTOR_TRIPLE}-g++)
endif()
set(CMAKE_C_FLAGS_INIT "${CRYPTOR_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${CRYPTOR_FLAGS}")

set(CMAKE_FIND_ROOT_PATH ${crossroot} ${CRYPTOR_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GoogleTest: the one built for the target into the root (see the
# Makefile), shared by every configuration of that target, else built from
# source with the project.
if(EXISTS ${CRYPTOR_TARGET_ROOT}/usr/local/lib/cmake/GTest/GTestConfig.cmake)
  set(CRYPTOR_GTEST_SOURCE_DIR "" CACHE PATH "")
else()
  set(CRYPTOR_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "")
endif()

# LeakSanitizer does not work under qemu, and qemu -E does not pass
# ASAN_OPTIONS on, so the command sets it itself.
set(asan_env env ASAN_OPTIONS=detect_leaks=0)
if(CRYPTOR_RUNNER STREQUAL "loader")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${asan_env} ${crossroot}/lib/${CRYPTOR_LOADER}
                                    --library-path ${crossroot}/lib)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${asan_env} ${CRYPTOR_QEMU} -L ${crossroot})
  # The extensions of qemu's default ARM CPU, as the capability test names
  # them: a program there finds all five.
  set(CRYPTOR_EMULATED_CPU "sha1,sha2,crc32,pmull,neon")
  # An ARMv7 core without the ARMv8 ones (NEON it has), for the portable
  # paths of a 32-bit build (see cryptor_add_test's CPU_VARIANTS); and a
  # core of VFPv3-D16 without NEON, ARMv7-R's Cortex-R5F, which runs the
  # armeabi-v7a code as the weakest core of that ABI would.
  if(CRYPTOR_QEMU STREQUAL "qemu-arm")
    set(CRYPTOR_PLAIN_CPU cortex-a15)
    set(CRYPTOR_PLAIN_CPU_FEATURES neon)
    set(CRYPTOR_PLAIN_CPU_EMULATOR ${asan_env} ${CRYPTOR_QEMU} -cpu cortex-a15 -L ${crossroot})
    set(CRYPTOR_NO_NEON_CPU_EMULATOR ${asan_env} ${CRYPTOR_QEMU} -cpu cortex-r5f -L ${crossroot})
  endif()
endif()

set(java ${CRYPTOR_TARGET_ROOT}/usr/lib/jvm/java-17-openjdk-${CRYPTOR_DEB_ARCH}/bin/java)
if(CRYPTOR_TARGET_ROOT AND NOT EXISTS ${java})
  message(FATAL_ERROR "No ${CRYPTOR_DEB_ARCH} JVM in ${CRYPTOR_TARGET_ROOT}: fill it with "
                      "tests/scripts/fetch_target_root.sh")
endif()
if(CRYPTOR_TARGET_ROOT)
  if(CRYPTOR_RUNNER STREQUAL "loader")
    set(CRYPTOR_TARGET_JAVA
        ${CRYPTOR_TARGET_ROOT}/lib/${CRYPTOR_LOADER} --library-path
        ${CRYPTOR_TARGET_ROOT}/lib/${CRYPTOR_MULTIARCH}:${CRYPTOR_TARGET_ROOT}/usr/lib/${CRYPTOR_MULTIARCH}
        ${java})
  else()
    set(CRYPTOR_TARGET_JAVA ${CRYPTOR_QEMU} -L ${CRYPTOR_TARGET_ROOT} ${java})
  endif()
endif()
