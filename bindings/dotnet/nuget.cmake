# The NuGet package Mvprot, and the sample host built on it.
#
#   cmake -DMODE=pack -DDOTNET=... -DVERSION=X.Y.Z -DWORK=DIR -DOUT=DIR -DASSEMBLY_INFO=FILE
#         -DLINUX_LIB=FILE [-DWINDOWS_DLL=FILE] [-DREQUIRE_WINDOWS=ON] [-DCOMMIT=HASH] -P nuget.cmake
#       packs OUT/Mvprot.X.Y.Z.nupkg with UnmanagedWrap.dll (netstandard2.0), the
#       native libraries given (staged under WORK with the names DllImport("mvprot")
#       looks for), the licence and the package's README, then checks what the
#       package holds; REQUIRE_WINDOWS: mvprot.dll must be among them.
#   cmake -DMODE=sample ... (the pack arguments) -DDUMP=FILE -DGOLDEN=FILE -P nuget.cmake
#       packs into WORK/feed, builds bindings/dotnet/sample against that folder feed
#       alone, runs it on DUMP with no library search path set and compares its
#       output with GOLDEN byte for byte.
cmake_minimum_required(VERSION 3.25)
set(here ${CMAKE_CURRENT_LIST_DIR})
foreach(v MODE DOTNET VERSION WORK ASSEMBLY_INFO LINUX_LIB)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "nuget.cmake: ${v} not given")
  endif()
endforeach()
if(MODE STREQUAL "sample")
  set(OUT ${WORK}/feed)
endif()

set(ENV{DOTNET_CLI_TELEMETRY_OPTOUT} 1)
set(ENV{DOTNET_NOLOGO} 1)
set(ENV{DOTNET_SKIP_FIRST_TIME_EXPERIENCE} 1)
set(ENV{DOTNET_CLI_USE_MSBUILD_SERVER} 0)
set(ENV{MSBUILDDISABLENODEREUSE} 1)
set(flags --nologo -v:q --disable-build-servers -nodeReuse:false)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}${err}")
  endif()
endfunction()

# The native libraries under the names the runtimes folders must hold.
set(stage ${WORK}/native)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/linux-x64 ${stage}/win-x64)
if(NOT EXISTS ${LINUX_LIB})
  message(FATAL_ERROR "nuget.cmake: no Linux library ${LINUX_LIB}")
endif()
file(COPY_FILE ${LINUX_LIB} ${stage}/linux-x64/libmvprot.so)
set(windows_arg "")
if(DEFINED WINDOWS_DLL AND NOT WINDOWS_DLL STREQUAL "")
  if(NOT EXISTS ${WINDOWS_DLL})
    message(FATAL_ERROR "nuget.cmake: no Windows DLL ${WINDOWS_DLL}")
  endif()
  file(COPY_FILE ${WINDOWS_DLL} ${stage}/win-x64/mvprot.dll)
  set(windows_arg -p:MvprotNativeWinX64=${stage}/win-x64/mvprot.dll)
elseif(REQUIRE_WINDOWS)
  message(FATAL_ERROR "nuget.cmake: the package needs the Windows build's mvprot.dll (WINDOWS_DLL)")
endif()
set(commit_arg "")
if(DEFINED COMMIT AND NOT COMMIT STREQUAL "")
  set(commit_arg -p:RepositoryCommit=${COMMIT})
endif()

set(package ${OUT}/Mvprot.${VERSION}.nupkg)
file(REMOVE ${package})
run(${DOTNET} pack ${here}/UnmanagedWrap.csproj -c Release ${flags} -p:MvprotBuildDir=${WORK}/build
    -p:Version=${VERSION} -p:MvprotAssemblyInfo=${ASSEMBLY_INFO}
    -p:MvprotNativeLinuxX64=${stage}/linux-x64/libmvprot.so ${windows_arg} ${commit_arg} -o ${OUT})
if(NOT EXISTS ${package})
  message(FATAL_ERROR "dotnet pack made no ${package}")
endif()

# What the package holds, and its metadata.
set(check ${WORK}/check)
file(REMOVE_RECURSE ${check})
file(MAKE_DIRECTORY ${check})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${check} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${package} is no zip archive")
endif()
set(expected lib/netstandard2.0/UnmanagedWrap.dll runtimes/linux-x64/native/libmvprot.so LICENSE README.md Mvprot.nuspec)
if(windows_arg)
  list(APPEND expected runtimes/win-x64/native/mvprot.dll)
endif()
foreach(f ${expected})
  if(NOT EXISTS ${check}/${f} OR IS_DIRECTORY ${check}/${f})
    message(FATAL_ERROR "${package} lacks the file ${f}")
  endif()
endforeach()
file(READ ${check}/Mvprot.nuspec nuspec)
foreach(want "<id>Mvprot</id>" "<version>${VERSION}</version>" "<license type=\"expression\">MIT</license>"
        "<readme>README.md</readme>" "<description>Reports of radiation counter memory dumps" "<repository type=\"git\"")
  string(FIND "${nuspec}" "${want}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${package}: Mvprot.nuspec lacks ${want}:\n${nuspec}")
  endif()
endforeach()
file(READ ${check}/lib/netstandard2.0/UnmanagedWrap.dll head OFFSET 0 LIMIT 2 HEX)
# Built for netstandard2.0 (its TargetFramework attribute) against netstandard alone, not mscorlib.
file(STRINGS ${check}/lib/netstandard2.0/UnmanagedWrap.dll target REGEX "\\.NETStandard,Version=v2\\.0" LIMIT_COUNT 1)
file(STRINGS ${check}/lib/netstandard2.0/UnmanagedWrap.dll mscorlib REGEX "mscorlib" LIMIT_COUNT 1)
if(NOT head STREQUAL "4d5a" OR NOT target OR mscorlib)
  message(FATAL_ERROR "${package}: lib/netstandard2.0/UnmanagedWrap.dll is no assembly built for netstandard2.0")
endif()
file(SHA256 ${LINUX_LIB} want)
file(SHA256 ${check}/runtimes/linux-x64/native/libmvprot.so got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "${package}: runtimes/linux-x64/native/libmvprot.so is not ${LINUX_LIB}")
endif()
message(STATUS "${package}: ${expected}")
if(MODE STREQUAL "pack")
  return()
endif()

# The sample host, restored from the folder feed alone into a packages folder
# of its own (a package of the same version packed before must not be reused).
foreach(v DUMP GOLDEN)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "nuget.cmake: ${v} not given")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK}/sample)
run(${DOTNET} build ${here}/sample/Sample.csproj -c Release ${flags} -p:MvprotBuildDir=${WORK}/sample
    -p:MvprotVersion=${VERSION} --source ${OUT} -o ${WORK}/sample/out)
if(NOT EXISTS ${WORK}/sample/out/runtimes/linux-x64/native/libmvprot.so)
  message(FATAL_ERROR "the sample's output lacks runtimes/linux-x64/native/libmvprot.so")
endif()
if(EXISTS ${WORK}/sample/out/libmvprot.so)
  message(FATAL_ERROR "libmvprot.so lies beside the sample: the test would not show the runtimes folder at work")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${DOTNET} ${WORK}/sample/out/Sample.dll ${DUMP}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_FILE ${WORK}/sample-report.txt
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the sample failed (${status}): ${err}")
endif()
file(SHA256 ${GOLDEN} want)
file(SHA256 ${WORK}/sample-report.txt got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "the sample's report ${WORK}/sample-report.txt differs from ${GOLDEN}")
endif()
# Its usage line and a file it cannot read: the conventional statuses, the file named.
execute_process(COMMAND ${DOTNET} ${WORK}/sample/out/Sample.dll RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 64 OR NOT err MATCHES "^usage: Sample DUMP")
  message(FATAL_ERROR "the sample without an argument: status ${status}, ${err}")
endif()
execute_process(COMMAND ${DOTNET} ${WORK}/sample/out/Sample.dll ${WORK}/no-such.dmp RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 66 OR NOT err MATCHES "no-such\\.dmp" OR NOT out STREQUAL "")
  message(FATAL_ERROR "the sample on a missing file: status ${status}, ${err}")
endif()
message(STATUS "the sample host printed the text report of ${DUMP} (${GOLDEN})")
