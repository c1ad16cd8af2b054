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

# The FFmpeg back end is in, and it imports nothing of Media Foundation.
vexo_check_qtmultimedia() {
  local plugin=$VEXO_WIN_PREFIX/plugins/multimedia/ffmpegmediaplugin.dll
  [ -f "$plugin" ] || return 1
  ! $VEXO_MINGW-objdump -p "$plugin" | grep -qiE 'DLL Name: (mf|mfplat|mfreadwrite|mfcore)\.dll'
}
