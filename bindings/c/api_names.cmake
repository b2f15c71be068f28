# The names of the C interface, read where they are declared: every function
# of mvprot.h whose declaration starts a line with MVPROT_API. Included by
# the export checks (tests/bindings/check_exports.cmake on Linux,
# cmake/check_windows_image.cmake on Windows), so that the header is the one
# list of what the library exports.

# OUT: the names mvprot.h declares with MVPROT_API, sorted.
function(mvprot_header_api_names header out)
  file(STRINGS ${header} lines REGEX "^MVPROT_API ")
  set(names "")
  foreach(line ${lines})
    if(NOT line MATCHES "[ *](mvprot_[A-Za-z0-9_]+)[ \t]*\\(")
      message(FATAL_ERROR "${header}: no function name in the declaration\n  ${line}")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${header} declares no MVPROT_API function")
  endif()
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Fails unless the version script exports.map makes global exactly the
# names of mvprot.h; OUT: those names.
function(mvprot_checked_api_names abi_dir out)
  mvprot_header_api_names(${abi_dir}/mvprot.h declared)
  file(STRINGS ${abi_dir}/exports.map map_lines REGEX "^[ \t]*mvprot_[A-Za-z0-9_]+;")
  list(TRANSFORM map_lines REPLACE "^[ \t]*(mvprot_[A-Za-z0-9_]+);.*$" "\\1")
  list(SORT map_lines)
  if(NOT "${map_lines}" STREQUAL "${declared}")
    message(FATAL_ERROR "${abi_dir}/exports.map makes global\n  ${map_lines}\n"
                        "but mvprot.h declares with MVPROT_API\n  ${declared}")
  endif()
  set(${out} ${declared} PARENT_SCOPE)
endfunction()
