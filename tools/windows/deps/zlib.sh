# zlib: the compression library of libcurl, libzip and libxlsxwriter.
vexo_build_zlib() {
  local src
  src=$(vexo_debian_source zlib)
  # Debian's source leaves out the win32 folder; the DLL's resource script
  # carries only its version block.
  if [ ! -f "$src/win32/zlib1.rc" ]; then
    mkdir -p "$src/win32"
    cat >"$src/win32/zlib1.rc" <<'RC'
#include <winver.h>
#include "../zlib.h"
VS_VERSION_INFO VERSIONINFO
FILEVERSION 1,2,13,0
PRODUCTVERSION 1,2,13,0
FILEOS VOS__WINDOWS32
FILETYPE VFT_DLL
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library\0"
      VALUE "FileVersion", ZLIB_VERSION "\0"
      VALUE "OriginalFilename", "zlib1.dll\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1252
  END
END
RC
  fi
  vexo_cmake "$src" "$VEXO_WIN_BUILD/zlib"
  # The DLL's import library is libzlib.dll.a: its pkg-config file names it.
  sed -i 's/-lz$/-lzlib/' "$VEXO_WIN_PREFIX/share/pkgconfig/zlib.pc"
  grep -q -- '-lzlib' "$VEXO_WIN_PREFIX/share/pkgconfig/zlib.pc"
}
