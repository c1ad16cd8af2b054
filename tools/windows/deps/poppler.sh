# Poppler: the PDF renderer of the PDF plug-in on Windows (Qt's own PDF
# module needs the web engine's source tree). Only the core and the Qt 6
# frontend, over FreeType, zlib and OpenJPEG (JPEG 2000 images); fonts are
# looked up the Windows way. JPEG (DCT) images use Poppler's built-in
# decoder rather than libjpeg. No colour management (lcms2), no libpng or
# libtiff (only the command line tools write images), no Cairo, glib, NSS,
# gpgme, curl or Boost. The core's own headers are installed as well: the
# renderer registers the package's substitutes for the standard PDF fonts
# with Poppler's font table (GlobalParams), which only they declare.
vexo_build_poppler() {
  local src
  src=$(vexo_debian_source poppler)
  # The Qt 6 frontend's library needs Qt Core and Gui only; its tests and
  # demos (Widgets, Test) are not built.
  sed -i 's/^  find_package(Qt6 6.2 COMPONENTS Core Gui Widgets Test QUIET)$/  find_package(Qt6 6.2 COMPONENTS Core Gui QUIET)/;
          s/^  if (NOT (Qt6Core_FOUND AND Qt6Gui_FOUND AND Qt6Widgets_FOUND AND Qt6Test_FOUND))$/  if (NOT (Qt6Core_FOUND AND Qt6Gui_FOUND))/' \
    "$src/CMakeLists.txt"
  sed -i 's/^add_subdirectory(tests)$//; s/^add_subdirectory(demos)$//' "$src/qt6/CMakeLists.txt"
  vexo_cmake "$src" "$VEXO_WIN_BUILD/poppler" \
    -DBUILD_SHARED_LIBS=ON \
    -DENABLE_QT6=ON -DENABLE_QT5=OFF -DENABLE_CPP=OFF -DENABLE_GLIB=OFF \
    -DENABLE_GOBJECT_INTROSPECTION=OFF -DENABLE_UTILS=OFF \
    -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF \
    -DBUILD_CPP_TESTS=OFF -DBUILD_MANUAL_TESTS=OFF -DENABLE_UNSTABLE_API_ABI_HEADERS=ON \
    -DENABLE_DCTDECODER=unmaintained -DENABLE_LIBOPENJPEG=openjpeg2 \
    -DENABLE_CMS=none -DENABLE_LIBCURL=OFF -DENABLE_BOOST=OFF -DENABLE_ZLIB=ON \
    -DWITH_NSS3=OFF -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_Cairo=OFF \
    -DRUN_GPERF_IF_PRESENT=OFF -DFONT_CONFIGURATION=win32 \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "$@"
  # The Qt 6 frontend must have been built: without Qt in the prefix the
  # configure step leaves it out quietly.
  [ -f "$VEXO_WIN_PREFIX/include/poppler/qt6/poppler-qt6.h" ] || {
    echo "Poppler's Qt 6 frontend was not built: is qtbase in the cache?" >&2
    return 1
  }
  vexo_check_poppler
}

# The core's headers, which the renderer's font set-up includes, are in.
vexo_check_poppler() {
  [ -f "$VEXO_WIN_PREFIX/include/poppler/GlobalParams.h" ] &&
    [ -f "$VEXO_WIN_PREFIX/lib/pkgconfig/poppler.pc" ]
}
