# libxlsxwriter: writes the spreadsheet exports, as libxlsxwriter.dll with its
# bundled minizip over the cache's zlib.

# Makes tmpfileplus open its files and check its folder through the wide
# Windows calls, the names read as UTF-8 (or, failing that, in the ANSI code
# page, as the environment's are). Once per unpacked tree.
vexo_wide_tmpfile() {
  local file=$1
  grep -q vexo_utf8_to_wide "$file" && return 0
  perl -0pi -e 's{/\* DEBUGGING STUFF \*/}{#ifdef _WIN32
#include <windows.h>
/* The name as the wide Windows calls take it: UTF-8, or ANSI. */
static int vexo_utf8_to_wide(const char *name, wchar_t *wide, int size)
{
\tif (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, size) > 0)
\t\treturn 1;
\treturn MultiByteToWideChar(CP_ACP, 0, name, -1, wide, size) > 0;
}
static int vexo_open(const char *name, int oflag, int pmode)
{
\twchar_t wide[MAX_PATH + 1];
\tif (!vexo_utf8_to_wide(name, wide, MAX_PATH + 1))
\t\treturn -1;
\treturn _wopen(wide, oflag, pmode);
}
#undef OPEN_
#define OPEN_ vexo_open
#endif

/* DEBUGGING STUFF */}' "$file"
  perl -0pi -e 's{(static int is_valid_dir\(const char \*path\)\n\{\n)}{$1#ifdef _WIN32
\twchar_t wide[MAX_PATH + 1];
\tDWORD attributes;
\tif (!vexo_utf8_to_wide(path, wide, MAX_PATH + 1))
\t\treturn 0;
\tattributes = GetFileAttributesW(wide);
\treturn attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#endif
}' "$file"
  grep -q 'return _wopen(wide' "$file" && grep -q 'attributes = GetFileAttributesW(wide)' "$file" || {
    echo "tmpfileplus.c is not as expected: $file" >&2
    return 1
  }
}

# A cache whose libxlsxwriter.dll makes its temporary files through the
# narrow calls is built again.
vexo_check_xlsxwriter() {
  # (grep reads the whole listing: an early exit would end objdump with
  # SIGPIPE, which pipefail counts as a failure.)
  "$VEXO_MINGW-objdump" -p "$VEXO_WIN_PREFIX/bin/libxlsxwriter.dll" 2>/dev/null |
    grep '\b_wopen\b' >/dev/null
}

vexo_build_xlsxwriter() {
  local src
  src=$(vexo_debian_source libxlsxwriter)
  # The library opens files through the wide-character Windows calls only
  # when built by MSVC; under MinGW it hands the UTF-8 names to the narrow
  # fopen, which reads them in the ANSI code page, so a path with non-ASCII
  # letters (a user folder named "José") could not be written. Use the Win32
  # paths under MinGW too.
  perl -0pi -e 's/#ifdef __MINGW32__\n#undef _WIN32\n#endif\n//g' "$src/src/packager.c" "$src/src/utility.c"
  perl -0pi -e 's/if\(MSVC\)(\s*list\(APPEND LXW_SOURCES third_party\/minizip\/iowin32\.c\))/if(WIN32)$1/' \
    "$src/CMakeLists.txt"
  # Its own temporary files (made in the folder the app names, inside the
  # user's temporary folder) go through the narrow _open and stat too, which
  # miss a folder whose name holds letters outside the ANSI code page (and
  # then fall back to the working folder, which a user cannot write to under
  # Program Files). Take those names as UTF-8 through the wide calls as well.
  vexo_wide_tmpfile "$src/third_party/tmpfileplus/tmpfileplus.c"
  vexo_cmake "$src" "$VEXO_WIN_BUILD/xlsxwriter" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF
  # The DLL links zlib itself; the shipped file names the Linux library
  # (-lz), which is not what the cache's zlib is called, and takes the
  # library's ABI number for its version.
  local version
  version=$(sed -n 's/^#define LXW_VERSION "\(.*\)"/\1/p' "$src/include/xlsxwriter.h")
  # shellcheck disable=SC2016  # ${libdir} is pkg-config's, written as is
  sed -i -e 's/^Libs: .*/Libs: -L${libdir} -lxlsxwriter\nRequires.private: zlib/' \
    -e "s/^Version: .*/Version: $version/" "$VEXO_WIN_PREFIX/lib/pkgconfig/xlsxwriter.pc"
}
