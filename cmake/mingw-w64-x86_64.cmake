# Cross build for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix).
# The whole product builds this way against a Qt for Windows
# (scripts/build-qt-windows.sh, found through KEYLOOM_QT_WINDOWS); the test
# programs run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KEYLOOM_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model first: the win32 one has no std::thread in g++ 12.
find_program(CMAKE_CXX_COMPILER
  NAMES ${KEYLOOM_MINGW_TRIPLE}-g++-posix ${KEYLOOM_MINGW_TRIPLE}-g++
  REQUIRED)
# Icons and version information.
find_program(CMAKE_RC_COMPILER NAMES ${KEYLOOM_MINGW_TRIPLE}-windres REQUIRED)
# The "-posix" suffix hides the triple from CMake's own search for binutils.
find_program(CMAKE_STRIP NAMES ${KEYLOOM_MINGW_TRIPLE}-strip REQUIRED)
find_program(CMAKE_OBJDUMP NAMES ${KEYLOOM_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${KEYLOOM_MINGW_TRIPLE})
if(DEFINED ENV{KEYLOOM_QT_WINDOWS} AND NOT "$ENV{KEYLOOM_QT_WINDOWS}" STREQUAL "")
  list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{KEYLOOM_QT_WINDOWS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread go into each .exe. The Qt DLLs still need the
# MinGW runtime DLLs, which the Windows packages carry beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine in a prefix inside the build folder, made on first use.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
endif()
