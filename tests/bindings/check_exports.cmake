# Fails unless the shared library LIB exports exactly the functions that
# mvprot.h declares with MVPROT_API, and exports.map names exactly those; with
# OBJDUMP and SONAME given, also unless LIB's SONAME is SONAME.
#   cmake -DNM=nm -DLIB=libmvprot.so -DC_ABI_DIR=bindings/c [-DOBJDUMP=objdump -DSONAME=libmvprot.so.0]
#         -P check_exports.cmake
include(${C_ABI_DIR}/api_names.cmake)
mvprot_checked_api_names(${C_ABI_DIR} expected)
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
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${LIB} exports\n  ${exported}\nexpected exactly the functions of mvprot.h\n  ${expected}")
endif()
message(STATUS "${LIB} exports exactly: ${exported}")

if(SONAME)
  execute_process(COMMAND ${OBJDUMP} -p ${LIB} OUTPUT_VARIABLE headers RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${LIB} failed: ${err}")
  endif()
  if(NOT headers MATCHES "\n[ \t]*SONAME[ \t]+([^\n]+)\n")
    message(FATAL_ERROR "${LIB} has no SONAME; expected ${SONAME}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL SONAME)
    message(FATAL_ERROR "${LIB} has the SONAME ${CMAKE_MATCH_1}; expected ${SONAME}")
  endif()
  message(STATUS "${LIB} has the SONAME ${SONAME}")
endif()
