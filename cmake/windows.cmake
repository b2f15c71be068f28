# The Windows x64 build (cmake --preset windows, make windows): GoogleTest
# for MinGW from the source that Debian's googletest package ships, and the
# pieces that only this build has. Included by the top level when the target
# is Windows.

if(MVPROT_TESTS)
  set(MVPROT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source (Debian package googletest)")
  if(NOT EXISTS ${MVPROT_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest source at ${MVPROT_GOOGLETEST_SOURCE}: install the Debian package googletest "
                        "(scripts/ensure-deps.sh --windows)")
  endif()
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Built without the project's warning options; it defines GTest::gtest and
  # GTest::gtest_main itself.
  add_subdirectory(${MVPROT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
