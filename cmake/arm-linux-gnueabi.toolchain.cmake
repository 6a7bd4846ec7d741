# 32-bit ARM with the armeabi-v7a calling convention (softfp), through
# Debian's arm-linux-gnueabi cross compiler. Tests run under qemu-user.
set(CRYPTOR_TRIPLE arm-linux-gnueabi)
set(CRYPTOR_MULTIARCH arm-linux-gnueabi)
set(CRYPTOR_DEB_ARCH armel)
set(CRYPTOR_PROCESSOR arm)
set(CRYPTOR_FLAGS "-march=armv7-a -mthumb -mfloat-abi=softfp -mfpu=vfpv3-d16")
set(CRYPTOR_COMPILER gcc)
set(CRYPTOR_RUNNER qemu)
set(CRYPTOR_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/CryptorToolchain.cmake)
