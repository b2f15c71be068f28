# Build settings and helper functions of mvprot's own targets. Everything here
# applies to the folders of mvprot only: a project that adds mvprot with
# add_subdirectory keeps its own warnings and flags.
include(GNUInstallDirs)

# Dose rates are computed step by step in double and single precision, as the
# device software does; no fused multiply-add may change their last bit.
add_compile_options(-Wall -Wextra -ffp-contract=off)
if(MVPROT_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12 at -O2 and above warns of overlapping copies inside std::string's
# operator+ where there are none (GCC bug 105651); real overlaps are caught by
# AddressSanitizer in the sanitized build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
if(MVPROT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# mvprot_strip_sanitizers(TARGET)
# Removes the sanitizer options from TARGET's compile and link options, for
# the few programs that cannot run under the sanitizers (the allocation
# counter, Valgrind's memcheck, Mono).
function(mvprot_strip_sanitizers target)
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "sanitize")
      set_property(TARGET ${target} PROPERTY ${property} "${options}")
    endif()
  endforeach()
endfunction()

# mvprot_unsanitized_library(NAME STATIC|SHARED ORIGINAL...)
# A library NAME compiled from the sources of the ORIGINAL libraries as they
# are compiled (include directories, definitions, options), less the
# sanitizer options. In a build without sanitizers and with one ORIGINAL of
# the same type, NAME is only another name of it.
function(mvprot_unsanitized_library name type)
  set(originals ${ARGN})
  list(LENGTH originals count)
  list(GET originals 0 first)
  get_target_property(first_type ${first} TYPE)
  if(NOT MVPROT_SANITIZE AND count EQUAL 1 AND first_type STREQUAL "${type}_LIBRARY")
    add_library(${name} ALIAS ${first})
    return()
  endif()
  add_library(${name} ${type})
  foreach(original ${originals})
    get_target_property(sources ${original} SOURCES)
    get_target_property(dir ${original} SOURCE_DIR)
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      target_sources(${name} PRIVATE ${source})
    endforeach()
    target_include_directories(${name} PUBLIC $<TARGET_PROPERTY:${original},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PUBLIC $<TARGET_PROPERTY:${original},COMPILE_DEFINITIONS>)
    target_compile_options(${name} PRIVATE
      "$<FILTER:$<TARGET_PROPERTY:${original},COMPILE_OPTIONS>,EXCLUDE,sanitize>")
  endforeach()
  mvprot_strip_sanitizers(${name})
endfunction()

# mvprot_package_library(TARGET NAME [HEADERS_DESTINATION DIR] [DEPENDS PACKAGE...])
# Makes TARGET part of the CMake package: other projects link it as
# mvprot::NAME (the same name works inside this build and with
# add_subdirectory), and `cmake --install` puts it in place with the headers
# of its HEADERS file set under include/ (HEADERS_DESTINATION: elsewhere),
# paths kept. DEPENDS names the packages that find_package(mvprot) must find
# for it (those of its public link libraries). A module's public C++ header
# lives in include/mvprot/ and is declared with
#   target_sources(TARGET PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/include
#     FILES ${PROJECT_SOURCE_DIR}/include/mvprot/module.h)
# so that it is installed as include/mvprot/module.h and included as
# "mvprot/module.h" in this tree and in the installed one alike.
function(mvprot_package_library target name)
  cmake_parse_arguments(arg "" "HEADERS_DESTINATION" "DEPENDS" ${ARGN})
  if(NOT arg_HEADERS_DESTINATION)
    set(arg_HEADERS_DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  add_library(mvprot::${name} ALIAS ${target})
  if(MVPROT_INSTALL)
    get_target_property(header_sets ${target} HEADER_SETS)
    set(headers)
    if(header_sets)
      set(headers FILE_SET HEADERS DESTINATION ${arg_HEADERS_DESTINATION})
    endif()
    install(TARGETS ${target} EXPORT mvprotTargets
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
      ${headers})
    set_property(GLOBAL APPEND PROPERTY MVPROT_PACKAGE_DEPENDENCIES ${arg_DEPENDS})
  endif()
endfunction()
