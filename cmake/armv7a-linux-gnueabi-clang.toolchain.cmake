# 32-bit ARM (armeabi-v7a: softfp, Thumb-2, VFPv3-D16) with clang 19 and
# lld 19, the NDK's compiler generation (CRYPTOR_CLANG_VERSION picks
# another), against Debian's arm-linux-gnueabi cross gcc installation.
# Tests run under qemu-user.
set(CRYPTOR_TRIPLE arm-linux-gnueabi)
set(CRYPTOR_MULTIARCH arm-linux-gnueabi)
set(CRYPTOR_DEB_ARCH armel)
set(CRYPTOR_PROCESSOR arm)
set(CRYPTOR_FLAGS "-march=armv7-a -mthumb -mfloat-abi=softfp -mfpu=vfpv3-d16")
set(CRYPTOR_COMPILER clang)
set(CRYPTOR_CLANG_TARGET armv7a-linux-gnueabi)
set(CRYPTOR_RUNNER qemu)
set(CRYPTOR_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/CryptorToolchain.cmake)
