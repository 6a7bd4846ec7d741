# 32-bit ARM with the armeabi-v7a calling convention (softfp), through
# Debian's arm-linux-gnueabi cross compiler. Tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CRYPTOR_ARM_TRIPLE arm-linux-gnueabi)
set(CRYPTOR_ARM_ROOT /usr/${CRYPTOR_ARM_TRIPLE})
set(CMAKE_C_COMPILER ${CRYPTOR_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CRYPTOR_ARM_TRIPLE}-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mthumb -mfloat-abi=softfp -mfpu=vfpv3-d16")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mthumb -mfloat-abi=softfp -mfpu=vfpv3-d16")

set(CMAKE_FIND_ROOT_PATH ${CRYPTOR_ARM_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GoogleTest is built from source for the target.
set(CRYPTOR_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "")

# LeakSanitizer does not work under qemu, and qemu-arm -E does not pass
# ASAN_OPTIONS on, so the emulator command sets it itself.
set(CMAKE_CROSSCOMPILING_EMULATOR env ASAN_OPTIONS=detect_leaks=0 qemu-arm -L ${CRYPTOR_ARM_ROOT})
