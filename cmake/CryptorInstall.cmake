# cmake --install: libcryptor.so, the C API (libcryptor.h over the shared
# libcryptor-core.so.1 and the archive libcryptor-core.a), the static C++
# toolkit cryptor_core with its public headers, the CMake package libcryptor
# (targets libcryptor::cryptor, libcryptor::capi, libcryptor::capi_static
# and libcryptor::core), pkg-config files for the C API (libcryptor) and for
# the C++ toolkit (libcryptor-core), and the Java class as ostyx.jar with its
# sources and Javadoc jars (installed by java/).
#
#   lib/libcryptor.so
#   lib/libcryptor-core.so{,.1,.1.0.0}  lib/libcryptor-core.a  include/libcryptor.h
#   lib/libcryptor_core.a  include/libcryptor/{base,cryptor,digest,tea}/*.h
#   lib/cmake/libcryptor/libcryptor{Config,ConfigVersion,Targets*}.cmake
#   lib/pkgconfig/libcryptor.pc  lib/pkgconfig/libcryptor-core.pc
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

set(install_targets cryptor_core cryptor_c)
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
# move (cmake --install --prefix); absolute install folders stay absolute.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(pc_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(pc_c_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
  set(pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}/libcryptor")
else()
  set(root "/")
  cmake_path(RELATIVE_PATH root BASE_DIRECTORY "/${CMAKE_INSTALL_LIBDIR}/pkgconfig"
             OUTPUT_VARIABLE pc_up)
  set(pc_prefix "\${pcfiledir}/${pc_up}")
  set(pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(pc_c_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}/libcryptor")
endif()
# libcryptor.pc is the C API: the shared library, or with --static (whose
# flags are the same: the archive needs nothing but libc) and a static link
# the archive. libcryptor-core.pc is the C++ toolkit, whose headers need
# C++20.
foreach(pc libcryptor libcryptor-core)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
