# Cross-builds mvprot for Windows x64 with Debian's MinGW-w64 (the posix
# thread model: g++-mingw-w64-x86-64-posix). Programs built here run on this
# machine under Wine: scripts/wine-run.sh is the emulator through which CMake
# and CTest start them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MVPROT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MVPROT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MVPROT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MVPROT_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${MVPROT_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${MVPROT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ and GCC runtimes and winpthreads linked in: every program and the
# DLL need only the system's DLLs (kernel32, msvcrt, ...).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
