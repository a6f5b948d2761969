# SPDX-License-Identifier: MIT
# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads:
# std::thread and std::mutex need them).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake
#
# Libraries built for Windows elsewhere (Qt, say) are found by adding their
# prefix to CMAKE_PREFIX_PATH; nothing here names any of them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(THERMINEL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${THERMINEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${THERMINEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${THERMINEL_MINGW_TRIPLET}-windres)

# Headers and libraries for Windows only from the cross toolchain's own root
# (and the prefixes a caller adds); programs run on this machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${THERMINEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under Wine (wine64); the project names the
# emulator itself (CMAKE_CROSSCOMPILING_EMULATOR), with a prefix of its own.
