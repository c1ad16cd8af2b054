# libzip: reads and writes the zip archives of the export and import paths,
# as libzip.dll over the cache's zlib. Deflate only; encrypted entries use
# Windows' own cryptography (bcrypt).
vexo_build_libzip() {
  local src
  src=$(vexo_debian_source libzip)
  vexo_cmake "$src" "$VEXO_WIN_BUILD/libzip" \
    -DBUILD_SHARED_LIBS=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  # The cache's zlib is libzlib, not the -lz the file names for static links.
  sed -i 's/^\(Libs.private:.*\) -lz$/\1 -lzlib/' "$VEXO_WIN_PREFIX/lib/pkgconfig/libzip.pc"
}
