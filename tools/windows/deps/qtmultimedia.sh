# Qt Multimedia with its Windows back end: Windows Media Foundation for
# playing, WASAPI (the Windows audio API) for QAudioSource / QAudioSink and
# the device list. No FFmpeg or GStreamer back end, no spatial audio, no QML.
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
  # The Media Foundation libraries under mingw's lower-case names (the
  # finder spells some in capitals, which a case-sensitive disk does not find).
  local wmf=() lib
  for lib in strmiids amstrmid dmoguids uuid msdmo ole32 oleaut32 mf mfuuid mfplat mfcore propsys; do
    wmf+=("-DWMF_${lib^^}_LIBRARY=$lib")
  done
  vexo_cmake "$src" "$build" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF \
    -DFEATURE_ffmpeg=OFF -DFEATURE_gstreamer=OFF -DFEATURE_spatialaudio=OFF \
    -DFEATURE_spatialaudio_quick3d=OFF "${wmf[@]}"
  test -f "$VEXO_WIN_PREFIX/bin/Qt6Multimedia.dll"
  test -f "$VEXO_WIN_PREFIX/plugins/multimedia/windowsmediaplugin.dll"
}
