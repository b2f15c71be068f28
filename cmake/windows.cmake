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

# mvprot_windows_skip(NAME REASON)
# A test that reports itself skipped in the Windows build, for a suite that
# runs on Linux only.
function(mvprot_windows_skip name reason)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
endfunction()

# mvprot_check_windows_image(NAME TARGET [C_ABI_DIR])
# A test that TARGET's image exports exactly the functions that the mvprot.h
# of C_ABI_DIR declares (nothing without it: a program), that exports.map
# beside it names the same, and that the image imports only DLLs of the
# system itself, so that it runs without any other DLL beside it: objdump -p
# reads both tables.
function(mvprot_check_windows_image name target)
  set(abi "")
  if(ARGC GREATER 2)
    set(abi "-DC_ABI_DIR=${ARGV2}")
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DIMAGE=$<TARGET_FILE:${target}> ${abi}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_windows_image.cmake)
endfunction()

if(MVPROT_TESTS)
  # The tool, like the DLL, needs no DLL beyond the system's.
  mvprot_check_windows_image(windows.tool_image mvprot)
endif()
