# Fails unless the Windows image IMAGE (an .exe or a .dll) exports exactly
# the functions that C_ABI_DIR's mvprot.h declares with MVPROT_API (which
# exports.map must name too), or nothing without C_ABI_DIR, and imports only
# system DLLs.
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DIMAGE=mvprot.dll [-DC_ABI_DIR=bindings/c] -P check_windows_image.cmake
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
set(expected "")
if(DEFINED C_ABI_DIR)
  include(${C_ABI_DIR}/api_names.cmake)
  mvprot_checked_api_names(${C_ABI_DIR} expected)
endif()
execute_process(COMMAND ${OBJDUMP} -p ${IMAGE} OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${IMAGE} failed: ${err}")
endif()

# The export table's name pointers: "\t[   0] mvprot_interval" (square
# brackets turned round first: CMake's lists treat them specially).
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
set(exported "")
string(REGEX MATCH "\\(Ordinal/Name Pointer\\) Table[^\n]*\n(([ \t]+\\([ 0-9]+\\) [^\n]+\n)*)" table "${listing}")
string(REGEX MATCHALL "\\) [^\n]+" entries "${CMAKE_MATCH_1}")
foreach(entry ${entries})
  string(REGEX REPLACE "^\\) " "" entry "${entry}")
  list(APPEND exported ${entry})
endforeach()
list(SORT exported)
if(NOT "${exported}" STREQUAL "${expected}")
  message(FATAL_ERROR "${IMAGE} exports\n  ${exported}\nexpected exactly\n  ${expected}")
endif()

# The imported DLLs: "\tDLL Name: KERNEL32.dll". The system's own: the
# kernel, the C runtime that Windows ships (msvcrt.dll) and the API sets.
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${listing}")
set(imported "")
foreach(n ${names})
  string(REGEX REPLACE "^DLL Name: " "" n "${n}")
  string(TOLOWER "${n}" n)
  list(APPEND imported ${n})
endforeach()
set(system kernel32.dll msvcrt.dll user32.dll advapi32.dll ws2_32.dll shell32.dll ntdll.dll)
foreach(dll ${imported})
  if(NOT dll IN_LIST system AND NOT dll MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${IMAGE} needs ${dll}, which is no DLL of the system (imports: ${imported})")
  endif()
endforeach()
message(STATUS "${IMAGE} exports exactly [${exported}] and imports only system DLLs: ${imported}")
