# The ARM toolchain of cmake/arm-linux-gnueabi.toolchain.cmake with clang 14
# and lld, the compiler family of the Android NDK, for the instruction counts
# of `make bench`: the same target, flags, find root and emulator.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/arm-linux-gnueabi.toolchain.cmake)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET armv7a-linux-gnueabi)
set(CMAKE_CXX_COMPILER_TARGET armv7a-linux-gnueabi)
# lld, not the cross binutils' ld; no sysroot (the cross libc.so linker
# script names absolute paths).
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=lld)
