# cmake --install: libcryptor.so, the static toolkit cryptor_core with its
# public headers, the CMake package libcryptor (targets libcryptor::cryptor
# and libcryptor::core), a pkg-config file for the core, and the Java class
# as ostyx.jar with its sources and Javadoc jars (installed by java/).
#
#   lib/libcryptor.so  lib/libcryptor_core.a
#   include/libcryptor/{base,cryptor,digest,tea}/*.h
#   lib/cmake/libcryptor/libcryptor{Config,ConfigVersion,Targets*}.cmake
#   lib/pkgconfig/libcryptor-core.pc
#   share/java/ostyx{,-sources,-javadoc}.jar
#
# The headers sit in a folder of the package's name, so that their folders
# (digest/, base/ ...) meet no other package's; the CMake package and the
# pkg-config file put that folder on the include path, so consumers still
# write #include "digest/sha256.h".
include(CMakePackageConfigHelpers)

set(CRYPTOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/libcryptor CACHE STRING
    "Where the CMake package of libcryptor is installed, below the prefix")

set(install_targets cryptor_core)
if(TARGET cryptor)
  list(APPEND install_targets cryptor)
endif()
install(TARGETS ${install_targets} EXPORT libcryptorTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/libcryptor)
install(EXPORT libcryptorTargets NAMESPACE libcryptor:: DESTINATION ${CRYPTOR_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/libcryptorConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/libcryptorConfig.cmake
                              INSTALL_DESTINATION ${CRYPTOR_INSTALL_CMAKEDIR})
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
  set(pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}/libcryptor")
else()
  set(root "/")
  cmake_path(RELATIVE_PATH root BASE_DIRECTORY "/${CMAKE_INSTALL_LIBDIR}/pkgconfig"
             OUTPUT_VARIABLE pc_up)
  set(pc_prefix "\${pcfiledir}/${pc_up}")
  set(pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}/libcryptor")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/libcryptor-core.pc.in
               ${PROJECT_BINARY_DIR}/libcryptor-core.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/libcryptor-core.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
