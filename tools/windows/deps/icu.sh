# ICU: the engine's Unicode library. Only the common library (icuuc72.dll)
# and the data library's stub (icudt72.dll) are built: the engine maps
# data\icudtl.dat itself (udata_setCommonData), so no data goes into a DLL.
vexo_build_icu() {
  local src native cross
  src=$(vexo_debian_source icu)/source
  native=$VEXO_WIN_BUILD/icu-native
  cross=$VEXO_WIN_BUILD/icu

  # A cross build of ICU takes its tools from a build for this machine
  # (--with-cross-build): the libraries and tools, without the data.
  if [ ! -f "$native/bin/icupkg" ] || [ ! -f "$native/config/icucross.mk" ]; then
    mkdir -p "$native"
    if [ ! -f "$native/config.status" ]; then
      (cd "$native" && "$src/configure" --disable-tests --disable-samples --disable-extras \
        --disable-icuio --disable-layoutex --disable-icu-config \
        --with-data-packaging=archive >configure.log)
    fi
    # Folder by folder (a SUBDIRS given to the top make would reach the
    # tools' own make too), after the top folder's generated files.
    mkdir -p "$native/lib" "$native/bin"
    make -C "$native" all-local
    local dir
    for dir in stubdata common i18n tools; do
      make -C "$native/$dir" -j "$VEXO_JOBS"
    done
  fi

  rm -rf "$cross" && mkdir -p "$cross"
  (cd "$cross" && "$src/configure" --host="$VEXO_MINGW" --with-cross-build="$native" \
    CC="$CC_FOR_WINDOWS" CXX="$CXX_FOR_WINDOWS" CFLAGS=-O2 CXXFLAGS=-O2 \
    --prefix="$VEXO_WIN_PREFIX" --enable-shared --disable-static \
    --disable-tools --disable-tests --disable-samples --disable-extras \
    --disable-icuio --disable-layoutex --disable-icu-config \
    --with-data-packaging=archive >configure.log)
  # The common library and the stub data library only: i18n is not used.
  mkdir -p "$cross/lib" "$cross/bin"
  make -C "$cross" all-local
  make -C "$cross/stubdata" -j "$VEXO_JOBS"
  make -C "$cross/common" -j "$VEXO_JOBS"
  make -C "$cross/stubdata" install
  make -C "$cross/common" install
  # Headers and DLLs are in; the pkg-config files and ICU's make fragments.
  make -C "$cross" install-local
  # The pkg-config files of the libraries left out name DLLs that are not
  # there.
  rm -f "$VEXO_WIN_PREFIX"/lib/pkgconfig/icu-{i18n,io,lx}.pc
}
