# QCoro: C++20 coroutines over Qt (only Core and Network: no QML, Quick,
# WebSockets, DBus, Test helpers, tests or examples).

# Unpacks Debian's source package <name> of the next Debian release (trixie)
# under src/<name>-<version> once and prints its folder: for the packages
# whose Debian 12 sources the machine's archive does not serve. Its apt state
# lives in the cache; the archive is the one of the machine's own entries.
vexo_newer_debian_source() {
  local name=$1 version=$2 dir=$VEXO_WIN_SRC/$1-$2 apt=$VEXO_WIN_CACHE/apt-trixie
  if [ ! -f "$dir/.unpacked" ]; then
    local opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d"
      -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
    if [ ! -f "$apt/sources.list.d/trixie.sources" ]; then
      mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
      local codename
      codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
      # The machine's entry for its own release, as a source entry for trixie.
      cat /etc/apt/sources.list.d/*.sources | awk -v rel="$codename" '
        BEGIN { RS = ""; FS = "\n" }
        { for (i = 1; i <= NF; i++) if ($i ~ ("^Suites:(.* )?" rel "( |$)")) { found = 1; break } }
        found { for (i = 1; i <= NF; i++) {
                  l = $i
                  if (l ~ /^#/) continue
                  if (l ~ /^Types:/) l = "Types: deb-src"
                  if (l ~ /^Suites:/) l = "Suites: trixie"
                  print l }
                exit }' >"$apt/sources.list.d/trixie.sources"
      [ -s "$apt/sources.list.d/trixie.sources" ] || { echo "no Debian entry in apt's sources" >&2; return 1; }
      flock /tmp/vexo-apt.lock apt-get "${opts[@]}" update -q >&2
    fi
    rm -rf "$dir" && mkdir -p "$dir"
    # The archive may serve the tarballs without the .dsc: apt then fails
    # after downloading them, and they are unpacked here by hand.
    (cd "$dir" && flock /tmp/vexo-apt.lock apt-get "${opts[@]}" source -d -q "$name=$version" >&2) || true
    local orig
    orig=$(ls "$dir"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1)
    [ -n "$orig" ] || { echo "$name $version: no source tarball" >&2; return 1; }
    tar -xf "$orig" -C "$dir"
    local tree
    tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    # Debian's patches, when its packaging tarball came too.
    local deb
    deb=$(ls "$dir"/*.debian.tar.* 2>/dev/null | head -n 1)
    if [ -n "$deb" ]; then
      tar -xf "$deb" -C "$tree"
      if [ -f "$tree/debian/patches/series" ]; then
        local p
        grep -v '^\s*\(#\|$\)' "$tree/debian/patches/series" | while read -r p _; do
          patch -d "$tree" -p1 -N -s <"$tree/debian/patches/$p" >&2
        done
      fi
    fi
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

vexo_build_qcoro() {
  local src
  src=$(vexo_debian_source qcoro) || src=
  # Debian 12's QCoro (0.8) when the archive serves it, else Debian 13's
  # (0.12: the same API for what the app uses, and built against Qt 6.2+).
  [ -n "$src" ] || src=$(vexo_newer_debian_source qcoro 0.12.0-1+deb13u1)
  [ -n "$src" ] && [ -f "$src/CMakeLists.txt" ]
  # The awaiter classes of QCoro's headers carry no export mark: the DLLs
  # export every symbol, as a mingw DLL without marks does.
  vexo_cmake "$src" "$VEXO_WIN_BUILD/qcoro" \
    -DUSE_QT_VERSION=6 -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQCORO_WITH_QTNETWORK=ON -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF \
    -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTTEST=OFF \
    -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_BUILD_TESTING=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--export-all-symbols
  test -f "$VEXO_WIN_PREFIX/lib/cmake/QCoro6/QCoro6Config.cmake"
}
