# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread
# model), for the Windows package: every library and the program share the
# mingw run-time DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1), which
# the package ships, so that C++ objects and exceptions cross library borders
# safely.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXO_MINGW_TRIPLET}-windres)

# The cache's prefix (CMAKE_PREFIX_PATH / CMAKE_INSTALL_PREFIX) and the mingw
# system root; nothing of the Linux system.
set(CMAKE_FIND_ROOT_PATH /usr/${VEXO_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH} ${CMAKE_INSTALL_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
