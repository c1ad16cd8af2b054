# libxlsxwriter: writes the spreadsheet exports, as libxlsxwriter.dll with its
# bundled minizip over the cache's zlib.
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
