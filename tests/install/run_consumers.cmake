# cmake -P run_consumers.cmake with BUILD_DIR, WORK_DIR, SOURCE_DIR, SAMPLE,
# GOLDEN, GENERATOR, C_COMPILER, CXX_COMPILER, BUILD_TYPE, SANITIZE and
# PKG_CONFIG (empty: that step is left out), MCS and MONO (MCS empty: the C#
# host is left out): see CMakeLists.txt.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}\n${err}")
  endif()
endfunction()

# The consumer's output must be the golden report, byte for byte.
function(check_report name program)
  execute_process(COMMAND ${program} ${SAMPLE} RESULT_VARIABLE rc OUTPUT_FILE ${WORK_DIR}/${name}.txt
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: exit status ${rc}\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/${name}.txt ${GOLDEN} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${name}: ${WORK_DIR}/${name}.txt differs from ${GOLDEN}")
  endif()
  message(STATUS "${name}: the report of ${SAMPLE} as in ${GOLDEN}")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# A sanitized build installs sanitized libraries: their users link the
# sanitizer runtimes as well.
set(flags "")
if(SANITIZE)
  set(flags -fsanitize=address,undefined)
endif()

foreach(consumer cpp c)
  set(build ${WORK_DIR}/build-${consumer})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/${consumer} -B ${build} -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
  run(${CMAKE_COMMAND} --build ${build})
  check_report(${consumer}_consumer ${build}/report)
endforeach()

if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs mvprot RESULT_VARIABLE rc OUTPUT_VARIABLE pc_flags
                  ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config mvprot: ${err}")
  endif()
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  run(${C_COMPILER} -std=c99 -Wall -Wextra -Werror -pedantic-errors ${flags} ${SOURCE_DIR}/c/report.c ${pc_flags}
      -o ${WORK_DIR}/report_pkg_config)
  set(ENV{LD_LIBRARY_PATH} ${prefix}/lib)
  check_report(pkg_config_consumer ${WORK_DIR}/report_pkg_config)
else()
  message(STATUS "pkg-config not found: mvprot.pc not checked")
endif()

if(MCS)
  # The .NET host: UnmanagedWrap.dll and libmvprot.so side by side in lib/.
  run(${MCS} -nologo -warnaserror+ -r:${prefix}/lib/UnmanagedWrap.dll -out:${WORK_DIR}/Report.exe
      ${SOURCE_DIR}/cs/Report.cs)
  set(ENV{MONO_PATH} ${prefix}/lib)
  set(ENV{LD_LIBRARY_PATH} ${prefix}/lib)
  check_report(cs_consumer "${MONO};${WORK_DIR}/Report.exe")
else()
  message(STATUS "C# host not checked (no Mono, or a sanitized build)")
endif()
