# FFmpeg: the audio recorder's encoder and the audio player's decoders, under
# Qt Multimedia's FFmpeg back end (which plays where Windows has no media
# foundation decoders: Wine, the N editions). A minimal shared build of
# libavutil, libavcodec, libavformat, libswresample and libswscale (the back
# end links it) with only what voice needs: the AAC (LC) encoder and the
# .m4a ("ipod") writer for recording; for playing, the MPEG-4 (.m4a/.mp4),
# MP3, WAV, FLAC and Ogg readers with the AAC, MP3, FLAC, Vorbis, Opus and
# PCM decoders; plain file input and output and the resampler.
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
    --disable-avdevice --disable-avfilter --disable-postproc \
    --enable-avcodec --enable-avformat --enable-avutil --enable-swresample \
    --enable-swscale \
    --enable-encoder=aac --enable-muxer=ipod --enable-protocol=file \
    --enable-demuxer=mov,mp3,wav,flac,ogg,aac \
    --enable-decoder=aac,mp3float,flac,vorbis,opus,pcm_s16le,pcm_s24le,pcm_f32le,pcm_u8 \
    --enable-parser=aac,mpegaudio,flac,vorbis,opus \
    $x86asm >configure.log)
  make -C "$build" -j "$VEXO_JOBS"
  make -C "$build" install
  vexo_check_ffmpeg
}

# The player's reader and decoder of voice notes are in (configure leaves out
# quietly what it cannot build), and so is the scaler the back end links.
vexo_check_ffmpeg() {
  local config=$VEXO_WIN_BUILD/ffmpeg/config_components.h
  grep -q '^#define CONFIG_AAC_DECODER 1$' "$config" 2>/dev/null &&
    grep -q '^#define CONFIG_MOV_DEMUXER 1$' "$config" &&
    [ -n "$(find "$VEXO_WIN_PREFIX/bin" -maxdepth 1 -name 'swscale-*.dll')" ]
}
