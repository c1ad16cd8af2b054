# FreeType: the font rasteriser under Poppler's Splash renderer (PDF pages).
# Only zlib (compressed fonts); no bzip2, PNG (colour bitmap glyphs),
# HarfBuzz or Brotli (WOFF2): PDF pages need none of them.
vexo_build_freetype() {
  local src
  src=$(vexo_debian_source freetype)
  vexo_cmake "$src" "$VEXO_WIN_BUILD/freetype" \
    -DBUILD_SHARED_LIBS=ON \
    -DFT_REQUIRE_ZLIB=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
