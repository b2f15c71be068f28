# mvprot-windows-x64.zip in the build folder: the tool, mvprot.dll,
# UnmanagedWrap.dll, mvprot.h, the README and the licence, in a folder
# mvprot-windows-x64. Made with every Windows build, each in its own build
# folder; make windows alone copies its Release zip to dist/. The test
# windows.package checks what it holds.
set(MVPROT_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/mvprot-windows-x64.zip)
set(stage_parent ${PROJECT_BINARY_DIR}/package)
set(stage ${stage_parent}/mvprot-windows-x64)
set(dotnet_dll ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/UnmanagedWrap.dll)
if(TARGET mvprot_dotnet)
  add_custom_command(OUTPUT ${MVPROT_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:mvprot> $<TARGET_FILE:mvprot_shared> ${dotnet_dll}
            ${PROJECT_SOURCE_DIR}/bindings/c/mvprot.h ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
            ${stage}/
    COMMAND ${CMAKE_COMMAND} -E rm -f ${MVPROT_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage_parent}
            ${CMAKE_COMMAND} -E tar cf ${MVPROT_WINDOWS_ZIP} --format=zip mvprot-windows-x64
    DEPENDS mvprot mvprot_shared mvprot_dotnet ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/bindings/c/mvprot.h
    COMMENT "Packing mvprot-windows-x64.zip"
    VERBATIM)
  add_custom_target(windows_package ALL DEPENDS ${MVPROT_WINDOWS_ZIP})
else()
  add_custom_target(windows_package ALL
    COMMAND ${CMAKE_COMMAND} -E echo "mvprot-windows-x64.zip needs UnmanagedWrap.dll: install mono-mcs (scripts/ensure-deps.sh windows)"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()

if(MVPROT_TESTS)
  add_test(NAME windows.package
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DZIP=${MVPROT_WINDOWS_ZIP} -DWORK=${PROJECT_BINARY_DIR}/package-check
            -P ${PROJECT_SOURCE_DIR}/cmake/check_windows_package.cmake)
endif()
