# mvprot_static_tool(TARGET)
# Links the command-line tool as one static program on Linux: no dynamic
# linker, no symbol lookups and relocations of libstdc++ and SQLite at each
# start, so that a report command starts about as fast as /bin/true and
# touches no page of SQLite, which only the history commands run. SQLite
# comes from Debian's libsqlite3.a (package libsqlite3-dev): the history
# module links the archive named by the program's MVPROT_SQLITE_ARCHIVE
# property. Sanitized builds (the sanitizers' runtimes are shared libraries)
# and other systems (the Windows build links on its own) keep the dynamic
# link.
function(mvprot_static_tool target)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR MVPROT_SANITIZE OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  if(TARGET mvprot_history)
    find_library(MVPROT_SQLITE_ARCHIVE_PATH NAMES libsqlite3.a)
    if(NOT MVPROT_SQLITE_ARCHIVE_PATH)
      message(STATUS "No libsqlite3.a: ${target} is linked dynamically")
      return()
    endif()
    set_property(TARGET ${target} PROPERTY MVPROT_SQLITE_ARCHIVE ${MVPROT_SQLITE_ARCHIVE_PATH})
  endif()
  # SQLite's extension loader refers to dlopen, of which the static C
  # library warns at link time; the store never loads extensions.
  target_link_options(${target} PRIVATE -static)
  # For the test that the tool starts as a static program.
  set_property(TARGET ${target} PROPERTY MVPROT_LINKED_STATIC ON)
endfunction()
