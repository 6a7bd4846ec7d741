# cmake --install: the C API (libcryptor.h over the shared libcryptor-c.so.2
# and the archive libcryptor-c.a) with its pkg-config file libcryptor-c, the
# static C++ toolkit libcryptor-cxx.a (target cryptor_core) with its public
# headers and its pkg-config file libcryptor-cxx, the CMake package
# libcryptor (targets libcryptor::capi, libcryptor::capi_static,
# libcryptor::core and libcryptor::cryptor), libcryptor.so, and the Java
# class as ostyx.jar with its sources and Javadoc jars (installed by java/).
# With CRYPTOR_CAPI_ONLY, the C API's files alone (and the command's, where
# it is built).
#
#   lib/libcryptor.so
#   lib/libcryptor-c.so{,.2,.2.0.0}  lib/libcryptor-c.a  include/libcryptor.h
#   lib/libcryptor-cxx.a  include/libcryptor/{base,cryptor,digest,tea}/*.h
#   lib/cmake/libcryptor/libcryptor{Config,ConfigVersion,Targets*}.cmake
#   lib/pkgconfig/libcryptor-c.pc  lib/pkgconfig/libcryptor-cxx.pc
#   share/java/ostyx{,-sources,-javadoc}.jar
#
# The C++ headers sit in a folder of the package's name, so that their
# folders (digest/, base/ ...) meet no other package's; the CMake package and
# the pkg-config file put that folder on the include path, so consumers
# still write #include "digest/sha256.h". libcryptor.h sits in the include
# folder itself: C code writes #include <libcryptor.h>.
include(CMakePackageConfigHelpers)

set(CRYPTOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/libcryptor CACHE STRING
    "Where the CMake package of libcryptor is installed, below the prefix")

set(install_targets cryptor_c)
if(NOT CRYPTOR_CAPI_ONLY)
  list(APPEND install_targets cryptor_core)
endif()
if(TARGET cryptor)
  list(APPEND install_targets cryptor)
endif()
install(TARGETS ${install_targets} EXPORT libcryptorTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/libcryptor)
# The C API's archive is declared by libcryptorConfig.cmake itself rather
# than exported: an exported archive names the languages of its objects
# (C++) as the ones its consumers link with, and C programs must link it
# with their C compiler alone.
install(TARGETS cryptor_c_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/libcryptor.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT libcryptorTargets NAMESPACE libcryptor:: DESTINATION ${CRYPTOR_INSTALL_CMAKEDIR})

set(CRYPTOR_CAPI_ARCHIVE
    ${CMAKE_INSTALL_LIBDIR}/${CMAKE_STATIC_LIBRARY_PREFIX}cryptor-c${CMAKE_STATIC_LIBRARY_SUFFIX})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/libcryptorConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/libcryptorConfig.cmake
                              INSTALL_DESTINATION ${CRYPTOR_INSTALL_CMAKEDIR}
                              PATH_VARS CRYPTOR_CAPI_ARCHIVE CMAKE_INSTALL_INCLUDEDIR)
# The toolkit's functions and formats are fixed within a major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/libcryptorConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/libcryptorConfig.cmake
              ${PROJECT_BINARY_DIR}/libcryptorConfigVersion.cmake
        DESTINATION ${CRYPTOR_INSTALL_CMAKEDIR})

# pkg-config paths relative to the .pc file, so that the installed tree can
# move (cmake --install --prefix); absolute install folders stay absolute,
# and so does everything when CRYPTOR_PKGCONFIG_RELOCATABLE is off (a
# distribution's package, whose prefix is fixed and whose system folders
# pkg-config then leaves out of the flags).
option(CRYPTOR_PKGCONFIG_RELOCATABLE "pkg-config paths relative to the .pc file" ON)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(pc_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(pc_c_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
  set(pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}/libcryptor")
elseif(NOT CRYPTOR_PKGCONFIG_RELOCATABLE)
  set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(pc_c_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}/libcryptor")
else()
  set(root "/")
  cmake_path(RELATIVE_PATH root BASE_DIRECTORY "/${CMAKE_INSTALL_LIBDIR}/pkgconfig"
             OUTPUT_VARIABLE pc_up)
  set(pc_prefix "\${pcfiledir}/${pc_up}")
  set(pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(pc_c_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}/libcryptor")
endif()
# libcryptor-c.pc is the C API: the shared library, or with --static and a
# static link the archive, which needs nothing but libc and a link with -z
# now (Libs.private: lazy binding lets the resolver spill registers below
# the library's stack wipes). libcryptor-cxx.pc is the C++ toolkit, an
# archive alone, whose headers need C++20 and whose programs need -z now.
set(pc_files libcryptor-c)
if(NOT CRYPTOR_CAPI_ONLY)
  list(APPEND pc_files libcryptor-cxx)
endif()
foreach(pc ${pc_files})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
