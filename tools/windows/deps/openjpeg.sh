# OpenJPEG: JPEG 2000 (JPX) images in PDF pages, for Poppler. Poppler's
# built-in JPX decoder draws stripes for some valid images that OpenJPEG
# decodes; libjpeg is not needed: Poppler's own JPEG decoder draws them.
# The library only: the command line codecs would bring libtiff, libpng and
# lcms2.
vexo_build_openjpeg() {
  local src
  src=$(vexo_debian_source openjpeg2)
  vexo_cmake "$src" "$VEXO_WIN_BUILD/openjpeg" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF \
    -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF -DBUILD_DOC=OFF
}
