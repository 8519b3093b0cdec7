# Cross-building the Windows programs with Debian's mingw-w64 (GCC, the posix thread model, so
# that std::thread and std::mutex work), as static executables that need no DLL beyond
# Windows' own. The tests run under wine, CMake's emulator for what it cross-builds:
#   cmake --preset windows   (CMakePresets.json), or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HANDICAP_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER ${HANDICAP_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${HANDICAP_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${HANDICAP_MINGW_TRIPLE}-windres REQUIRED)

# Libraries and headers come from the mingw-w64 tree alone, never from the host's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${HANDICAP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# wine runs what is built, in a prefix of the run's own (cmake/wine-run.sh), never ~/.wine.
find_program(HANDICAP_WINE wine)
if(HANDICAP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh
      ${CMAKE_BINARY_DIR}/wine)
endif()
