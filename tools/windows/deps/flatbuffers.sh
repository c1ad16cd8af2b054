# FlatBuffers: the run-time headers (and the small static library) of the
# version whose flatc generates the project's code on the build machine.
vexo_build_flatbuffers() {
  local src version host
  src=$(vexo_debian_source flatbuffers)
  # Generated code checks the run-time's version at compile time: the two
  # must be the same release.
  version=$(sed -n 's/^flatbuffers (\([0-9.]*\).*/\1/p' "$src/debian/changelog" | head -n 1)
  host=$(flatc --version 2>/dev/null | awk '{print $3}')
  if [ -n "$host" ] && [ "$host" != "$version" ]; then
    echo "flatc here is $host, the FlatBuffers source is $version" >&2
    return 1
  fi
  vexo_cmake "$src" "$VEXO_WIN_BUILD/flatbuffers" \
    -DFLATBUFFERS_BUILD_FLATLIB=ON -DFLATBUFFERS_BUILD_SHAREDLIB=OFF \
    -DFLATBUFFERS_BUILD_FLATC=OFF -DFLATBUFFERS_BUILD_FLATHASH=OFF \
    -DFLATBUFFERS_BUILD_TESTS=OFF -DFLATBUFFERS_BUILD_BENCHMARKS=OFF
}
