# 32-bit x86 (the Android x86 ABI) through Debian's i686-linux-gnu cross
# compiler, with the NDK's flags for that ABI. The host's CPU runs the
# programs through the target's own dynamic loader: the host has no i386
# libc where the programs' interpreter path points.
set(CRYPTOR_TRIPLE i686-linux-gnu)
set(CRYPTOR_MULTIARCH i386-linux-gnu)
set(CRYPTOR_DEB_ARCH i386)
set(CRYPTOR_PROCESSOR i686)
set(CRYPTOR_FLAGS "-march=i686 -mssse3 -mfpmath=sse -m32")
set(CRYPTOR_COMPILER gcc)
set(CRYPTOR_RUNNER loader)
set(CRYPTOR_LOADER ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/CryptorToolchain.cmake)
