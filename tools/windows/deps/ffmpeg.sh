# FFmpeg: the audio recorder's encoder. A minimal shared build of libavutil,
# libavcodec, libavformat and libswresample with only what the recorder uses:
# the AAC (LC) encoder, the .m4a ("ipod") writer, plain file output and the
# resampler.
vexo_build_ffmpeg() {
  local src build
  src=$(vexo_debian_source ffmpeg)
  build=$VEXO_WIN_BUILD/ffmpeg
  # Hand-written assembly needs nasm; the C paths are enough for voice.
  local x86asm=--disable-x86asm
  command -v nasm >/dev/null && x86asm=
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" && "$src/configure" \
    --prefix="$VEXO_WIN_PREFIX" \
    --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
    --cross-prefix="$VEXO_MINGW-" --cc="$CC_FOR_WINDOWS" --cxx="$CXX_FOR_WINDOWS" \
    --pkg-config=pkg-config \
    --enable-shared --disable-static --disable-debug \
    --disable-programs --disable-doc --disable-network --disable-autodetect \
    --disable-everything \
    --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc \
    --enable-avcodec --enable-avformat --enable-avutil --enable-swresample \
    --enable-encoder=aac --enable-muxer=ipod --enable-protocol=file \
    $x86asm >configure.log)
  make -C "$build" -j "$VEXO_JOBS"
  make -C "$build" install
}
