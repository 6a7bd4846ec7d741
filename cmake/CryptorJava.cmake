# The host JDK, through CMake's FindJava and FindJNI. The bridge takes
# <jni.h> from it (an Android build uses the one in the NDK sysroot
# instead), and the Java class, its tests and the demo are built with its
# javac and jar (UseJava, in java/). Both are looked up on the host even in a
# cross build: the linux jni_md.h holds for 32-bit ARM as well (jint is int,
# jlong is long long). JAVA_HOME, when set, chooses the JDK; JAVA_INCLUDE_PATH
# and JAVA_INCLUDE_PATH2 (FindJNI's cache) override the header folders.
#
# CRYPTOR_JNI_INCLUDE_DIR, when set, names a folder whose jni.h the bridge
# compiles against instead of the JDK's: the 32-bit ARM configurations give
# Android's own (/usr/include/android/nativehelper, from Debian's
# android-libnativehelper-dev), the header an app's NDK build uses. The JDK
# is still looked up for the Java targets.
#
# Sets:
#   CRYPTOR_JNI_INCLUDE_DIRS  directories holding jni.h and jni_md.h
#   CRYPTOR_JNI_SYSTEM        SYSTEM for the JDK's headers, empty for
#                             CRYPTOR_JNI_INCLUDE_DIR: its warnings count too
#   Java_FOUND, Java_JAVAC_EXECUTABLE, Java_JAR_EXECUTABLE,
#   Java_JAVADOC_EXECUTABLE   FindJava's results
#   CRYPTOR_HOST_JAVA         the host JDK's java (FindJava's Java_JAVA_EXECUTABLE)
# Included by bridge/ and java/ (no include guard: each directory needs the
# results in its own scope; the searches are cached).

if(ANDROID)
  set(CRYPTOR_JNI_INCLUDE_DIRS "")
  return()
endif()

find_package(Java 1.8 COMPONENTS Development)
set(CRYPTOR_HOST_JAVA "${Java_JAVA_EXECUTABLE}" CACHE INTERNAL "java of the host JDK")

set(CRYPTOR_JNI_INCLUDE_DIR "" CACHE PATH "Compile the bridge against the jni.h in this folder")
if(CRYPTOR_JNI_INCLUDE_DIR)
  if(NOT EXISTS ${CRYPTOR_JNI_INCLUDE_DIR}/jni.h)
    message(FATAL_ERROR "No jni.h in CRYPTOR_JNI_INCLUDE_DIR (${CRYPTOR_JNI_INCLUDE_DIR}); Android's "
                        "comes with Debian's android-libnativehelper-dev")
  endif()
  set(CRYPTOR_JNI_INCLUDE_DIRS ${CRYPTOR_JNI_INCLUDE_DIR})
  set(CRYPTOR_JNI_SYSTEM "")
  return()
endif()
set(CRYPTOR_JNI_SYSTEM SYSTEM)

# Only the headers are needed: no component is required (asking for none
# would require the AWT and JVM libraries). Without JAVA_HOME, FindJNI looks
# in a list of known JDK folders only: point it at the JDK of the javac found
# (javac is usually a link into it). A cross build's find root would hide the
# host JDK's headers.
block(SCOPE_FOR VARIABLES PROPAGATE JNI_FOUND JNI_INCLUDE_DIRS)
  if(NOT DEFINED JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME} AND Java_JAVAC_EXECUTABLE)
    file(REAL_PATH "${Java_JAVAC_EXECUTABLE}" javac_real)
    cmake_path(GET javac_real PARENT_PATH jdk_bin)
    cmake_path(GET jdk_bin PARENT_PATH JAVA_HOME)
  endif()
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE NEVER)
  find_package(JNI OPTIONAL_COMPONENTS JVM)
endblock()
if(NOT JNI_FOUND)
  message(FATAL_ERROR "No jni.h found: install a JDK (or set JAVA_HOME to one), set "
                      "JAVA_INCLUDE_PATH and JAVA_INCLUDE_PATH2 to the directories of jni.h and "
                      "jni_md.h, or build without libcryptor.so (CRYPTOR_BUILD_JNI=OFF)")
endif()
set(CRYPTOR_JNI_INCLUDE_DIRS ${JNI_INCLUDE_DIRS})
