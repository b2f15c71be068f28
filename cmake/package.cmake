# The CMake package and the pkg-config file of the installed tree, after every
# library has called mvprot_package_library:
#   lib/cmake/mvprot/mvprotConfig.cmake, mvprotConfigVersion.cmake, mvprotTargets.cmake
#   lib/pkgconfig/mvprot.pc (the C library libmvprot.so)
include(CMakePackageConfigHelpers)

set(MVPROT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mvprot)
get_property(dependencies GLOBAL PROPERTY MVPROT_PACKAGE_DEPENDENCIES)
list(REMOVE_DUPLICATES dependencies)
set(MVPROT_FIND_DEPENDENCIES "")
foreach(dependency ${dependencies})
  string(APPEND MVPROT_FIND_DEPENDENCIES "find_dependency(${dependency})\n")
endforeach()
install(EXPORT mvprotTargets NAMESPACE mvprot:: DESTINATION ${MVPROT_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/mvprotConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/mvprotConfig.cmake INSTALL_DESTINATION ${MVPROT_CMAKE_DIR})
# Before 1.0 a minor version may change the interfaces: only the same minor
# version is taken as compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/mvprotConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/mvprotConfig.cmake ${PROJECT_BINARY_DIR}/package/mvprotConfigVersion.cmake
  DESTINATION ${MVPROT_CMAKE_DIR})

# mvprot.pc finds the prefix from its own place, so the installed tree can be
# moved as a whole.
file(RELATIVE_PATH MVPROT_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" MVPROT_PC_TO_PREFIX "${MVPROT_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/mvprot.pc.in ${PROJECT_BINARY_DIR}/package/mvprot.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/mvprot.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
