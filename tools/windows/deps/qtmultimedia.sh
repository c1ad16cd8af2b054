# Qt Multimedia with two back ends: the FFmpeg one (over the FFmpeg of the
# cache), which the program takes, and the Windows one (Windows Media
# Foundation); WASAPI (the Windows audio API) for QAudioSource / QAudioSink
# and the device list. Playing through the FFmpeg back end needs no media
# foundation decoders, which Wine and the Windows N editions lack. The FFmpeg
# back end is built without its Windows camera, whose Media Foundation
# imports would keep it from loading where Media Foundation is missing (the
# program uses no camera). No GStreamer back end, no spatial audio, no QML.
vexo_build_qtmultimedia() {
  # qsb bakes the module's video shaders on the build machine.
  vexo_need_packages qt6-shader-baker qt6-shadertools-dev
  local src build=$VEXO_WIN_BUILD/qtmultimedia
  src=$(vexo_debian_source qt6-multimedia)
  [ -n "$src" ] && [ -f "$src/CMakeLists.txt" ]
  if [ ! -f "$src/.vexo-patched" ]; then
    # The shader macros and qsb come from the build machine's Qt Shader Tools
    # (only its host tools are needed: no shader library for Windows).
    sed -i 's|^find_package(Qt6 COMPONENTS ShaderTools)$|find_package(Qt6ShaderToolsTools ${PROJECT_VERSION} CONFIG REQUIRED\n  PATHS "${QT_HOST_PATH_CMAKE_DIR}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)|' \
      "$src/src/multimedia/CMakeLists.txt"
    grep -q '^find_package(Qt6ShaderToolsTools' "$src/src/multimedia/CMakeLists.txt"
    # The bundled Resonance Audio only serves spatial audio, which is off.
    sed -i 's|^add_subdirectory(resonance-audio)$|if(QT_FEATURE_spatialaudio)\n  add_subdirectory(resonance-audio)\nendif()|' \
      "$src/src/CMakeLists.txt"
    # Windows headers named in mixed case: mingw's are lower case and the
    # build machine's disk tells them apart.
    local h
    for h in Dbt Functiondiscoverykeys_devpkey InitGuid Mferror Mfidl Mfreadwrite Wmcodecdsp QUrl; do
      grep -rlZ "#include [<\"]$h.h[>\"]" "$src/src" |
        xargs -0 -r sed -i "s|#include \([<\"]\)$h.h\([>\"]\)|#include \1${h,,}.h\2|" || true
    done
    touch "$src/.vexo-patched"
  fi
  if [ ! -f "$src/.vexo-patched-ffmpeg" ]; then
    # The FFmpeg back end without the Windows camera and video device list:
    # neither their sources nor Media Foundation's libraries.
    local ffmpeg=$src/src/plugins/multimedia/ffmpeg
    python3 - "$ffmpeg" <<'PY'
import pathlib, sys
folder = pathlib.Path(sys.argv[1])
cmake = folder / "CMakeLists.txt"
text = cmake.read_text()
for gone in ("        ../windows/qwindowsvideodevices.cpp ../windows/qwindowsvideodevices_p.h\n",
             "        qwindowscamera.cpp qwindowscamera_p.h\n",
             "    LIBRARIES\n        WMF::WMF\n        mfreadwrite\n"):
    assert text.count(gone) == 1, gone
    text = text.replace(gone, "")
cmake.write_text(text)
integration = folder / "qffmpegmediaintegration.cpp"
text = integration.read_text()
assert text.count("#elif defined(Q_OS_WINDOWS)") == 3
integration.write_text(text.replace("#elif defined(Q_OS_WINDOWS)", "#elif 0 // no camera on Windows"))
PY
    touch "$src/.vexo-patched-ffmpeg"
  fi
  if [ ! -f "$src/.vexo-patched-findffmpeg" ]; then
    # Qt's FFmpeg finder asks for libavdevice (optional, and linked by
    # nothing) and then counts every component it asked for as required: an
    # FFmpeg without it, as ours, would not be found at all.
    python3 - "$src/cmake/FindFFmpeg.cmake" <<'PY'
import pathlib, sys
finder = pathlib.Path(sys.argv[1])
text = finder.read_text()
old = ("foreach (_component ${FFmpeg_FIND_COMPONENTS})\n"
       "  list(APPEND _FFmpeg_REQUIRED_VARS ${_component}_LIBRARIES ${_component}_INCLUDE_DIRS)\n"
       "endforeach ()\n")
assert text.count(old) == 1
finder.write_text(text.replace(old,
    "foreach (_component ${FFmpeg_FIND_COMPONENTS})\n"
    "  if (FFmpeg_FIND_REQUIRED_${_component})\n"
    "    list(APPEND _FFmpeg_REQUIRED_VARS ${_component}_LIBRARIES ${_component}_INCLUDE_DIRS)\n"
    "  endif ()\n"
    "endforeach ()\n"))
PY
    touch "$src/.vexo-patched-findffmpeg"
  fi
  if [ ! -f "$src/.vexo-patched-audio-output" ]; then
    # The FFmpeg back end's audio renderer opens the audio sink in the
    # stream's own format, and Qt's Windows audio sink takes any format
    # other than the device's own (its shared-mode mix format) through Media
    # Foundation's resampler, which Wine and the Windows N editions lack: the
    # sink does not start, and the renderer then wrote to the null device it
    # was given (a crash at the first played frame). Here the renderer tries
    # the device's usual formats next (48 and 44.1 kHz, float and 16-bit,
    # the device's channels and stereo), with FFmpeg resampling to the one
    # that starts; should none start, the stream plays without sound, paced
    # by its own length, so that the position still moves and the end comes.
    python3 - "$src/src/plugins/multimedia/ffmpeg/qffmpegdecoder.cpp" <<'PY'
import pathlib, sys
source = pathlib.Path(sys.argv[1])
text = source.read_text()
def swap(old, new):
    global text
    assert text.count(old) == 1, old
    text = text.replace(old, new)
swap("""    initResempler(codec);

    audioSink = new QAudioSink(dev, format);
    audioSink->setVolume(output->volume());

    audioSink->setBufferSize(format.bytesForDuration(100000));
    audioDevice = audioSink->start();

    latencyUSecs = format.durationForBytes(audioSink->bufferSize()); // ### ideally get full latency
""", """    // The stream's own format first, then the device's usual ones: FFmpeg
    // resamples to the one that starts.
    const auto startSink = [&](const QAudioFormat &candidate) {
        delete audioSink;
        audioSink = new QAudioSink(dev, candidate);
        audioSink->setVolume(output->volume());
        audioSink->setBufferSize(candidate.bytesForDuration(100000));
        audioDevice = audioSink->start();
        if (audioDevice)
            format = candidate;
        return audioDevice != nullptr;
    };
    if (!startSink(format)) {
        QList<QAudioFormat::ChannelConfig> configs;
        if (dev.channelConfiguration() != QAudioFormat::ChannelConfigUnknown)
            configs.append(dev.channelConfiguration());
        if (!configs.contains(QAudioFormat::ChannelConfigStereo))
            configs.append(QAudioFormat::ChannelConfigStereo);
        bool opened = false;
        for (int rate : { 48000, 44100 }) {
            for (auto sampleFormat : { QAudioFormat::Float, QAudioFormat::Int16 }) {
                for (auto config : configs) {
                    QAudioFormat candidate;
                    candidate.setSampleRate(rate);
                    candidate.setSampleFormat(sampleFormat);
                    candidate.setChannelConfig(config);
                    if (!opened && startSink(candidate))
                        opened = true;
                }
            }
        }
        // (The sink stays, not started: the output is not tried again for
        // every frame.)
        if (!opened)
            qCWarning(qLcAudioRenderer) << "No audio output format could be opened: playing without sound";
    }

    initResempler(codec);

    latencyUSecs = audioDevice ? format.durationForBytes(audioSink->bufferSize()) : 0; // ### ideally get full latency
""")
swap("""            if (streamDecoder->isAtEnd()) {
                if (audioSink)
                    processedUSecs = audioSink->processedUSecs();
""", """            if (streamDecoder->isAtEnd()) {
                if (audioDevice)
                    processedUSecs = audioSink->processedUSecs();
""")
swap("""            bytesWritten = audioDevice->write(buffer.constData<char>(), buffer.byteCount());
            if (bytesWritten < buffer.byteCount()) {
                bufferedData = buffer;
                bufferWritten = bytesWritten;
            }

            processedUSecs = audioSink->processedUSecs();
""", """            if (!audioDevice) {
                // No sound: the frame before counts as played, this one
                // is waited for.
                processedUSecs = writtenUSecs;
                bytesWritten = buffer.byteCount();
            } else {
                bytesWritten = audioDevice->write(buffer.constData<char>(), buffer.byteCount());
                if (bytesWritten < buffer.byteCount()) {
                    bufferedData = buffer;
                    bufferWritten = bytesWritten;
                }

                processedUSecs = audioSink->processedUSecs();
            }
""")
source.write_text(text)
PY
    touch "$src/.vexo-patched-audio-output"
  fi
  # The Media Foundation libraries under mingw's lower-case names (the
  # finder spells some in capitals, which a case-sensitive disk does not find).
  local wmf=() lib
  for lib in strmiids amstrmid dmoguids uuid msdmo ole32 oleaut32 mf mfuuid mfplat mfcore propsys; do
    wmf+=("-DWMF_${lib^^}_LIBRARY=$lib")
  done
  vexo_cmake "$src" "$build" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF \
    -DFEATURE_ffmpeg=ON -DFEATURE_gstreamer=OFF -DFEATURE_spatialaudio=OFF \
    -DFEATURE_spatialaudio_quick3d=OFF "${wmf[@]}"
  test -f "$VEXO_WIN_PREFIX/bin/Qt6Multimedia.dll"
  test -f "$VEXO_WIN_PREFIX/plugins/multimedia/windowsmediaplugin.dll"
  vexo_check_qtmultimedia
}

# The FFmpeg back end is in, it imports nothing of Media Foundation, and its
# audio renderer falls back to the device's formats.
vexo_check_qtmultimedia() {
  local plugin=$VEXO_WIN_PREFIX/plugins/multimedia/ffmpegmediaplugin.dll
  [ -f "$plugin" ] || return 1
  ! $VEXO_MINGW-objdump -p "$plugin" | grep -qiE 'DLL Name: (mf|mfplat|mfreadwrite|mfcore)\.dll' &&
    grep -qa 'No audio output format could be opened' "$plugin"
}
