# The source tree's status before the first test and after the last, so that
# a test that writes into the source tree (instead of its temporary folder)
# fails the run. MODE=record writes `git status` of SOURCE into STATE;
# MODE=compare reads it again and fails, naming the entries, when it changed.
execute_process(
  COMMAND "${GIT}" -C "${SOURCE}" --no-optional-locks status --porcelain=v1 --untracked-files=all
  OUTPUT_VARIABLE status
  RESULT_VARIABLE rc
  ERROR_QUIET)
if(NOT rc EQUAL 0)
  set(status "git status failed: not compared")
endif()
if(MODE STREQUAL "record")
  file(WRITE "${STATE}" "${status}")
  return()
endif()
file(READ "${STATE}" before)
if(before MATCHES "^git status failed" OR status MATCHES "^git status failed")
  message(STATUS "source tree: git status failed, not compared")
  return()
endif()
if(NOT before STREQUAL status)
  message(FATAL_ERROR
    "the tests changed the source tree ${SOURCE} (git status --porcelain)\n"
    "before the tests:\n${before}\nafter them:\n${status}")
endif()
