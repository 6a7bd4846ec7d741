# The host JDK, through CMake's FindJava and FindJNI. The bridge takes
# <jni.h> from it (an Android build uses the one in the NDK sysroot
# instead), and the Java class, its tests and the demo are built with its
# javac and jar (UseJava, in java/). Both are looked up on the host even in a
# cross build: the linux jni_md.h holds for 32-bit ARM as well (jint is int,
# jlong is long long). JAVA_HOME, when set, chooses the JDK; JAVA_INCLUDE_PATH
# and JAVA_INCLUDE_PATH2 (FindJNI's cache) override the header folders.
#
# Sets:
#   CRYPTOR_JNI_INCLUDE_DIRS  directories holding jni.h and jni_md.h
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
