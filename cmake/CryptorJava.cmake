# The host JDK. The bridge takes <jni.h> from it (an Android build uses the
# one in the NDK sysroot instead), and the Java class, its tests and the demo
# are built with its javac and jar. Everything is looked up outside the find
# root, so a cross build uses the host's headers and tools: the linux
# jni_md.h holds for 32-bit ARM as well (jint is int, jlong is long long).
#
# Cache variables:
#   CRYPTOR_JNI_INCLUDE_DIRS  directories holding jni.h and jni_md.h
#   CRYPTOR_JAVAC, CRYPTOR_JAR, CRYPTOR_JAVADOC, CRYPTOR_HOST_JAVA  the host
#     JDK's tools
include_guard(GLOBAL)

if(ANDROID)
  set(CRYPTOR_JNI_INCLUDE_DIRS "" CACHE STRING "Directories of jni.h and jni_md.h (empty: the sysroot's)")
  return()
endif()

find_program(CRYPTOR_JAVAC javac HINTS "$ENV{JAVA_HOME}/bin" NO_CMAKE_FIND_ROOT_PATH
             DOC "javac of the host JDK")
set(jdk_home "")
if(CRYPTOR_JAVAC)
  # javac is usually a link into the JDK; its JDK holds the headers and tools.
  file(REAL_PATH "${CRYPTOR_JAVAC}" javac_real)
  cmake_path(GET javac_real PARENT_PATH jdk_bin)
  cmake_path(GET jdk_bin PARENT_PATH jdk_home)
endif()
find_program(CRYPTOR_JAR jar HINTS "${jdk_home}/bin" NO_CMAKE_FIND_ROOT_PATH
             DOC "jar of the host JDK")
find_program(CRYPTOR_JAVADOC javadoc HINTS "${jdk_home}/bin" NO_CMAKE_FIND_ROOT_PATH
             DOC "javadoc of the host JDK")
find_program(CRYPTOR_HOST_JAVA java HINTS "${jdk_home}/bin" NO_CMAKE_FIND_ROOT_PATH
             DOC "java of the host JDK")

if(NOT DEFINED CACHE{CRYPTOR_JNI_INCLUDE_DIRS})
  set(jni_dirs "")
  if(jdk_home AND EXISTS "${jdk_home}/include/jni.h")
    set(jni_dirs "${jdk_home}/include;${jdk_home}/include/linux")
  endif()
  set(CRYPTOR_JNI_INCLUDE_DIRS "${jni_dirs}" CACHE STRING "Directories of jni.h and jni_md.h")
endif()
if(NOT CRYPTOR_JNI_INCLUDE_DIRS)
  message(FATAL_ERROR "No jni.h found: install a JDK, set CRYPTOR_JNI_INCLUDE_DIRS to the "
                      "directories of jni.h and jni_md.h, or build without libcryptor.so "
                      "(CRYPTOR_BUILD_JNI=OFF)")
endif()
