# Cross build of the Windows host program on its own (its Wine suite) with
# Debian's mingw-w64: the package's toolchain, except that the mingw run-time
# (libgcc, libstdc++, winpthread) is linked statically, so the program imports
# only system DLLs and the project's own libraries.
include("${CMAKE_CURRENT_LIST_DIR}/../tools/windows/toolchain.cmake")

set(VEXO_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${VEXO_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${VEXO_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${VEXO_MINGW_STATIC_RUNTIME}")
