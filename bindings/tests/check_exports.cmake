# Fails unless the shared library LIB exports exactly the functions of mvprot.h.
#   cmake -DNM=nm -DLIB=libmvprot.so -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${LIB} failed: ${err}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(exported "")
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
set(expected mvprot_interval mvprot_precheck mvprot_read_records mvprot_row_count mvprot_run_report)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${LIB} exports\n  ${exported}\nexpected exactly\n  ${expected}")
endif()
message(STATUS "${LIB} exports exactly: ${exported}")
