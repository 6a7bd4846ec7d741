# 64-bit ARM (arm64-v8a) with clang 19 and lld 19, the NDK's compiler
# generation (CRYPTOR_CLANG_VERSION picks another), against Debian's
# aarch64-linux-gnu cross gcc installation. Tests run under qemu-user.
set(CRYPTOR_TRIPLE aarch64-linux-gnu)
set(CRYPTOR_MULTIARCH aarch64-linux-gnu)
set(CRYPTOR_DEB_ARCH arm64)
set(CRYPTOR_PROCESSOR aarch64)
set(CRYPTOR_FLAGS "")
set(CRYPTOR_COMPILER clang)
set(CRYPTOR_CLANG_TARGET aarch64-linux-gnu)
set(CRYPTOR_RUNNER qemu)
set(CRYPTOR_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/CryptorToolchain.cmake)
