# SQLite for the Windows build: Debian ships no SQLite for MinGW-w64, but its
# source. scripts/sqlite-source.sh fetches Debian's sqlite3 source package of
# this machine's release into the build folder and builds the amalgamation;
# it is compiled here into the static library mvprot_sqlite, which the tool
# and mvprot.dll link (they need no SQLite DLL). Sets MVPROT_SQLITE_FOUND.
# A build where the source cannot be fetched (no Debian mirror reachable)
# goes on without the history store, saying so.
set(MVPROT_SQLITE_DIR ${PROJECT_BINARY_DIR}/sqlite CACHE PATH "The amalgamation fetched from Debian's sqlite3 source package")
set(MVPROT_SQLITE_FOUND OFF)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/sqlite-source.sh ${MVPROT_SQLITE_DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(WARNING "No SQLite source for the Windows build (${err}): the history store and the history commands "
                  "are left out")
  return()
endif()
file(READ ${MVPROT_SQLITE_DIR}/VERSION MVPROT_SQLITE_DEBIAN_VERSION)
string(STRIP "${MVPROT_SQLITE_DEBIAN_VERSION}" MVPROT_SQLITE_DEBIAN_VERSION)
message(STATUS "SQLite for Windows: the amalgamation of Debian's sqlite3 ${MVPROT_SQLITE_DEBIAN_VERSION}")
add_library(mvprot_sqlite STATIC ${MVPROT_SQLITE_DIR}/sqlite3.c)
target_include_directories(mvprot_sqlite SYSTEM PUBLIC $<BUILD_INTERFACE:${MVPROT_SQLITE_DIR}>)
# SQLite's own code, built as its authors build it: not held to the
# project's warning options. No extension is ever loaded from a DLL; the
# store's connections are each used by one thread at a time.
target_compile_options(mvprot_sqlite PRIVATE -w)
target_compile_definitions(mvprot_sqlite PRIVATE SQLITE_OMIT_LOAD_EXTENSION=1 SQLITE_THREADSAFE=1
                                                 SQLITE_DEFAULT_FOREIGN_KEYS=0 SQLITE_WIN32_MALLOC=0)
set_target_properties(mvprot_sqlite PROPERTIES POSITION_INDEPENDENT_CODE ON)
mvprot_package_library(mvprot_sqlite sqlite)
add_library(SQLite::SQLite3 ALIAS mvprot_sqlite)
set(MVPROT_SQLITE_FOUND ON)
