# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread).
#   cmake -S . -B build/windows --toolchain cmake/MinGW-w64.cmake   (scripts/build --windows)
# JUCE's picture libraries and GoogleTest come from the prefix scripts/setup builds them into.
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (QV2_MINGW_TRIPLE x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${QV2_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${QV2_MINGW_TRIPLE}-g++-posix)
set (CMAKE_RC_COMPILER ${QV2_MINGW_TRIPLE}-windres)

get_filename_component (QV2_MINGW_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/mingw-deps/prefix ABSOLUTE)

# Libraries, headers and packages of the target only; programs (juceaide, python) are the host's.
set (CMAKE_FIND_ROOT_PATH /usr/${QV2_MINGW_TRIPLE} ${QV2_MINGW_DEPS})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One program that needs no DLL beyond Windows' own: static libraries only, never import libraries.
set (CMAKE_FIND_LIBRARY_SUFFIXES .a)
# libgcc, libstdc++ and winpthread linked in, so that no MinGW DLL has to travel beside a program.
set (CMAKE_EXE_LINKER_FLAGS_INIT -static)

# The tests run the Windows programs under Wine, in a prefix of the build tree's own.
set (CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run)
