# Holds the check that the tool's parts include each other in no cycle
# (cmake/check_include_cycles.cmake): the tool's own tree passes; the same
# tree with one include that closes a cycle fails naming that include; and
# in small trees a cycle is named part by part, without the parts that only
# lead into it, while includes within a part and between top files that
# form no cycle pass.
#   cmake -DSOURCE_DIR=ROOT -DWORK=DIR -P include_cycles_test.cmake
cmake_minimum_required(VERSION 3.25)
set(check "${SOURCE_DIR}/cmake/check_include_cycles.cmake")
set(failures "")

# Runs the check over `root`; expect PASS, or FAIL with every text of the
# list `texts` in its message and none of the list `absent`.
function(expect name root outcome texts absent)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps a message's lines; the texts are looked for unwrapped.
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
  set(wrong "")
  if(outcome STREQUAL "PASS" AND NOT rc EQUAL 0)
    set(wrong "failed: ${said}")
  elseif(outcome STREQUAL "FAIL" AND rc EQUAL 0)
    set(wrong "passed: ${said}")
  endif()
  foreach(text IN LISTS texts)
    string(FIND "${said}" "${text}" at)
    if(at EQUAL -1)
      string(APPEND wrong " [missing: ${text}]")
    endif()
  endforeach()
  foreach(text IN LISTS absent)
    string(FIND "${said}" "${text}" at)
    if(NOT at EQUAL -1)
      string(APPEND wrong " [should not say: ${text}]")
    endif()
  endforeach()
  if(wrong)
    set(failures "${failures}\n  ${name}: ${wrong}" PARENT_SCOPE)
  endif()
endfunction()

# A small tree under WORK/NAME: pairs of a path below cli/ and the parts
# (FOLDER/FILE) that it includes, separated by "|".
function(plant name)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry IN LISTS ARGN)
    string(REPLACE "|" ";" fields "${entry}")
    list(POP_FRONT fields path)
    set(text "#pragma once\n")
    foreach(included IN LISTS fields)
      string(APPEND text "#include \"cli/${included}\"\n")
    endforeach()
    file(WRITE "${root}/cli/${path}" "${text}")
  endforeach()
endfunction()

expect("the tool's tree" "${SOURCE_DIR}" PASS "form no cycle" "")

# The tool's tree with the table of commands including a command's header.
file(REMOVE_RECURSE "${WORK}/planted")
file(COPY "${SOURCE_DIR}/cli" DESTINATION "${WORK}/planted")
file(APPEND "${WORK}/planted/cli/usage/command_table.h" "#include \"cli/export/export_command.h\"\n")
expect("the tool's tree with a planted include" "${WORK}/planted" FAIL
       "usage -> export;cli/usage/command_table.h includes \"cli/export/export_command.h\"" "")

plant(side "a/a.h|b/b.h" "b/b.h|c/c.h" "c/c.h|b/b.h" "c/c.cpp|d/d.h" "d/d.h")
expect("a cycle with a part leading into it" "${WORK}/side" FAIL
       "b -> c -> b;cli/b/b.h includes \"cli/c/c.h\";cli/c/c.h includes \"cli/b/b.h\"" "a -> b;c -> d")

plant(top "main.cpp|help.h|x/x.h" "help.cpp|help.h|x/x.h" "help.h" "x/x.h" "x/x.cpp|x/x.h|exit_codes.h"
      "exit_codes.h")
expect("top files whose includes form no cycle" "${WORK}/top" PASS "4 parts" "")

plant(top_cycle "help.cpp|x/x.h" "help.h" "x/x.h|help.h" "x/deep/y.h|x/x.h")
expect("a top file in a cycle" "${WORK}/top_cycle" FAIL "help -> x -> help;cli/x/x.h includes \"cli/help.h\"" "")

plant(within "html/page.h|html/chart/band.h" "html/chart/band.h|html/page.h" "main.cpp|html/page.h")
expect("includes within one part" "${WORK}/within" PASS "2 parts" "")

if(failures)
  message(FATAL_ERROR "include_cycles_test:${failures}")
endif()
message(STATUS "include_cycles_test: every case as expected")
