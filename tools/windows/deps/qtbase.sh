# qtbase: Qt Core, Gui, Widgets, Network and Concurrent for Windows, with the
# windows platform plug-in, the windowsvista style, the Schannel TLS back end
# and the image-format plug-ins. The host tools (moc, rcc, uic, ...) are the
# Linux ones of Debian's qt6-base-dev-tools, which are the same Qt version.
vexo_build_qtbase() {
  vexo_need_packages qt6-base-dev qt6-base-dev-tools
  local src build=$VEXO_WIN_BUILD/qtbase
  src=$(vexo_debian_source qt6-base)
  vexo_fresh_build_tree "$build" "$src"
  mkdir -p "$build"
  # Third-party libraries are the copies in Qt's own tree (linked into Qt's
  # DLLs), so that the package needs no further DLLs for images and fonts.
  # Debian's source leaves out the pen-tablet header (tabletevent) and Qt's
  # copy of SQLite (so no Qt SQL: the app links SQLite itself).
  # A build tree left by an interrupted run is built on, not configured
  # again (remove it to change the options).
  [ -f "$build/build.ninja" ] || (cd "$build" && "$src/configure" \
    -xplatform win32-g++ -qt-host-path /usr \
    -prefix "$VEXO_WIN_PREFIX" -release -shared \
    -nomake tests -nomake examples \
    -schannel -no-openssl -no-icu -no-dbus \
    -no-feature-tabletevent -no-feature-sql \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre \
    -- -DCMAKE_TOOLCHAIN_FILE="$VEXO_WIN_TOOLCHAIN" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
  cmake --build "$build" --parallel "$VEXO_JOBS"
  cmake --install "$build"
  # The stamp is written only once the library the others build against is
  # really in the prefix.
  test -f "$VEXO_WIN_PREFIX/bin/Qt6Widgets.dll"
  test -f "$VEXO_WIN_PREFIX/plugins/platforms/qwindows.dll"
}
