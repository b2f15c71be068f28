# Fails when a quoted #include of the project could name two files:
#   cmake -DSOURCE_DIR=ROOT -DCOMPILE_COMMANDS=BUILD/compile_commands.json -P cmake/check_includes.cmake
# The include roots are every -I of the compile database that lies in the
# source tree or in the build folder (the generated and public headers). Two
# things are refused:
#  - a header path found under two roots (history/x.h under the project's
#    root and under another root that holds a history/ of its own);
#  - an #include "X" of a source that finds X in more than one place: next
#    to the source and under a root, or under two roots.
# Either would make the header a file includes depend on the order of the
# roots, and one of them would be read where the other was meant.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT COMPILE_COMMANDS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=ROOT -DCOMPILE_COMMANDS=FILE -P check_includes.cmake")
endif()
if(NOT EXISTS "${COMPILE_COMMANDS}")
  message(FATAL_ERROR "check_includes: ${COMPILE_COMMANDS} is missing (cmake --preset lint makes it)")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" REALPATH)
get_filename_component(build_dir "${COMPILE_COMMANDS}" DIRECTORY)
get_filename_component(build_dir "${build_dir}" REALPATH)

# The roots, from the -I options of every compile command.
file(READ "${COMPILE_COMMANDS}" database)
string(REGEX MATCHALL "-I[^ \"]+" options "${database}")
list(REMOVE_DUPLICATES options)
set(roots "")
foreach(option IN LISTS options)
  string(SUBSTRING "${option}" 2 -1 dir)
  get_filename_component(dir "${dir}" REALPATH)
  string(FIND "${dir}/" "${SOURCE_DIR}/" in_source)
  string(FIND "${dir}/" "${build_dir}/" in_build)
  if(in_source EQUAL 0 OR in_build EQUAL 0)
    list(APPEND roots "${dir}")
  endif()
endforeach()
list(REMOVE_DUPLICATES roots)

# The headers under a root, as an include names them. The project's root
# holds the build folders: they are no headers of the sources.
function(headers_under root out)
  set(found "")
  if(root STREQUAL SOURCE_DIR)
    file(GLOB children RELATIVE "${root}" "${root}/*")
    foreach(child IN LISTS children)
      if(IS_DIRECTORY "${root}/${child}" AND NOT child MATCHES "^(build|dist|\\..*)$")
        file(GLOB_RECURSE in_child RELATIVE "${root}" "${root}/${child}/*.h")
        list(APPEND found ${in_child})
      endif()
    endforeach()
    file(GLOB top RELATIVE "${root}" "${root}/*.h")
    list(APPEND found ${top})
  else()
    file(GLOB_RECURSE found RELATIVE "${root}" "${root}/*.h")
    # A root inside the source tree holds no build folder of its own.
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(root IN LISTS roots)
  headers_under("${root}" headers)
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER "h_${header}" key)
    if(DEFINED ${key})
      list(APPEND failures "\"${header}\" is ${${key}}/${header} and ${root}/${header}")
    else()
      set(${key} "${root}")
    endif()
  endforeach()
endforeach()

# Every quoted include of the sources.
file(GLOB children RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(sources "")
foreach(child IN LISTS children)
  if(IS_DIRECTORY "${SOURCE_DIR}/${child}" AND NOT child MATCHES "^(build|dist|\\..*)$")
    file(GLOB_RECURSE in_child "${SOURCE_DIR}/${child}/*.h" "${SOURCE_DIR}/${child}/*.c"
         "${SOURCE_DIR}/${child}/*.cpp")
    list(APPEND sources ${in_child})
  endif()
endforeach()
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(here "${source}" DIRECTORY)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" name "${line}")
    set(places "")
    foreach(dir IN ITEMS "${here}" ${roots})
      if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
        get_filename_component(place "${dir}/${name}" REALPATH)
        list(APPEND places "${place}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES places)
    list(LENGTH places count)
    if(count GREATER 1)
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      list(JOIN places " and " both)
      list(APPEND failures "${shown}: #include \"${name}\" can be ${both}")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "check_includes: an include path names two files:\n  ${text}")
endif()
list(LENGTH roots root_count)
list(LENGTH sources source_count)
message(STATUS "check_includes: ${source_count} sources, ${root_count} include roots, every include names one file")
