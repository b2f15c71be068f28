# cmake -P run_consumers.cmake with BUILD_DIR, WORK_DIR, SOURCE_DIR, SAMPLE,
# GOLDEN, GENERATOR, C_COMPILER, CXX_COMPILER, BUILD_TYPE, SANITIZE, VERSION,
# OBJDUMP and
# PKG_CONFIG (empty: that step is left out), MCS and MONO (MCS empty: the C#
# host is left out) and MONO_NETSTANDARD (Mono's netstandard facade, which a
# host of the netstandard2.0 assembly compiles with; empty for an assembly
# built by mcs): see CMakeLists.txt.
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

# The man page and the bash completion, made from the tool's command table.
foreach(file share/man/man1/mvprot.1 share/bash-completion/completions/mvprot)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "cmake --install did not install ${file}")
  endif()
endforeach()
file(READ ${prefix}/share/man/man1/mvprot.1 man_page)
if(NOT man_page MATCHES "^\\.TH MVPROT 1 \"\" \"mvprot ${VERSION}\"")
  message(FATAL_ERROR "share/man/man1/mvprot.1 is no man page of mvprot ${VERSION}")
endif()
message(STATUS "installed: share/man/man1/mvprot.1, share/bash-completion/completions/mvprot")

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

# The C library as installed: the file libmvprot.so.MAJOR.MINOR.PATCH, the
# link libmvprot.so.MAJOR that programs load, the link libmvprot.so that
# -lmvprot finds.
set(libdir ${prefix}/lib)
set(real libmvprot.so.${VERSION})
string(REGEX REPLACE "\\..*$" "" major "${VERSION}")
if(NOT EXISTS ${libdir}/${real} OR IS_SYMLINK ${libdir}/${real})
  message(FATAL_ERROR "${libdir}/${real} is not installed as a file")
endif()
foreach(pair "libmvprot.so.${major}=${real}" "libmvprot.so=libmvprot.so.${major}")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 link)
  list(GET pair 1 target)
  if(NOT IS_SYMLINK ${libdir}/${link})
    message(FATAL_ERROR "${libdir}/${link} is not a symbolic link")
  endif()
  file(READ_SYMLINK ${libdir}/${link} points_to)
  if(NOT points_to STREQUAL target)
    message(FATAL_ERROR "${libdir}/${link} points to ${points_to}, not ${target}")
  endif()
endforeach()
message(STATUS "installed: ${real}, libmvprot.so.${major} -> ${real}, libmvprot.so -> libmvprot.so.${major}")

# Fails unless the program loads libmvprot.so.MAJOR.
function(check_needed program)
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT headers MATCHES "NEEDED[ \t]+libmvprot\\.so\\.${major}\n")
    message(FATAL_ERROR "${program} does not load libmvprot.so.${major}:\n${headers}")
  endif()
endfunction()
check_needed(${WORK_DIR}/build-c/report)

if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
  function(pkg_config out)
    execute_process(COMMAND ${PKG_CONFIG} ${ARGN} mvprot RESULT_VARIABLE rc OUTPUT_VARIABLE value
                    ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "pkg-config ${ARGN} mvprot: ${err}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
  endfunction()
  pkg_config(pc_flags --cflags --libs)
  pkg_config(pc_libdir --variable=libdir)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  # Built with mvprot.pc's flags alone, the program finds the library at run
  # time where the loader looks: here through LD_LIBRARY_PATH (installed in
  # a folder of ld.so.conf, after ldconfig).
  run(${C_COMPILER} -std=c99 -Wall -Wextra -Werror -pedantic-errors ${flags} ${SOURCE_DIR}/c/report.c ${pc_flags}
      -o ${WORK_DIR}/report_pkg_config)
  check_needed(${WORK_DIR}/report_pkg_config)
  set(ENV{LD_LIBRARY_PATH} ${libdir})
  check_report(pkg_config_consumer ${WORK_DIR}/report_pkg_config)
  # Linked with a run path to mvprot.pc's libdir, it starts with nothing set.
  run(${C_COMPILER} -std=c99 -Wall -Wextra -Werror -pedantic-errors ${flags} ${SOURCE_DIR}/c/report.c ${pc_flags}
      -Wl,-rpath,${pc_libdir} -o ${WORK_DIR}/report_pkg_config_rpath)
  unset(ENV{LD_LIBRARY_PATH})
  check_report(pkg_config_consumer_with_run_path ${WORK_DIR}/report_pkg_config_rpath)
else()
  message(STATUS "pkg-config not found: mvprot.pc not checked")
endif()

if(MCS)
  # The .NET host: UnmanagedWrap.dll and libmvprot.so side by side in lib/.
  set(facade "")
  if(MONO_NETSTANDARD)
    set(facade -r:${MONO_NETSTANDARD})
  endif()
  run(${MCS} -nologo -warnaserror+ -r:${prefix}/lib/UnmanagedWrap.dll ${facade} -out:${WORK_DIR}/Report.exe
      ${SOURCE_DIR}/cs/Report.cs)
  set(ENV{MONO_PATH} ${prefix}/lib)
  set(ENV{LD_LIBRARY_PATH} ${prefix}/lib)
  check_report(cs_consumer "${MONO};${WORK_DIR}/Report.exe")
else()
  message(STATUS "C# host not checked (no Mono, or a sanitized build)")
endif()
