#!/usr/bin/env bash
# Makes the Windows package of Vexo: cross-builds what it links into the
# cache (once, see build_deps.sh), builds the engine, plug-ins, app and
# Vexo.exe for Windows, lays out the program folder and zips it.
#
#   tools/windows/make_package.sh
#
# Result, under build-windows/ (VEXO_WINDOWS_BUILD_DIR):
#   package/Vexo/                 the program folder (Vexo.exe, the DLLs, data\)
#   Vexo-<version>-windows-x64.zip
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
root=$VEXO_ROOT
build=${VEXO_WINDOWS_BUILD_DIR:-$root/build-windows}

# The project's own build tools: the Linux host Qt, whose moc, rcc and uic
# the cross builds use, and flatc.
"$root/tools/install_deps.sh"
vexo_need_packages zip xz-utils
"$here/build_deps.sh"

# ---- The program --------------------------------------------------------------
start=$SECONDS
cmake -S "$root" -B "$build/cmake" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$VEXO_WIN_TOOLCHAIN" \
  -DCMAKE_PREFIX_PATH="$VEXO_WIN_PREFIX" \
  -DCMAKE_BUILD_TYPE=Release \
  -DVEXO_PDF_FONTS_DIR="$VEXO_WIN_PREFIX/share/pdf_fonts" \
  -DVEXO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build/cmake" -j "$VEXO_JOBS"
vexo_log "program built in $((SECONDS - start)) s"
bundle=$build/cmake/bundle
for f in Vexo.exe ui_engine.dll data/app.so data/icudtl.dat data/settings.json \
  data/pdf_fonts/NimbusSans-Regular.ttf data/pdf_fonts/COPYING; do
  [ -f "$bundle/$f" ] || { echo "The build left out $f" >&2; exit 1; }
done

# ---- The folder ----------------------------------------------------------------
pkg=$build/package/Vexo
rm -rf "$build/package"
mkdir -p "$pkg"
cp -a "$bundle/." "$pkg/"
# The build's own files that share the folder.
rm -rf "$pkg/CMakeFiles" "$pkg/cmake_install.cmake"
find "$pkg" \( -name '*.a' -o -name '*.cmake' -o -name '*.manifest' \) -delete
# Libraries opened by name at run time rather than imported: the cloud
# plug-ins' HTTP transport.
cp "$VEXO_WIN_PREFIX/bin/libcurl.dll" "$pkg/"

# Qt's plug-ins that the program loads by folder: the window system, the
# style, pictures and icons, TLS, media (the FFmpeg back end, which the
# program takes, and the Windows one) and the network's reachability.
for kind in platforms styles imageformats iconengines tls multimedia networkinformation; do
  if [ -d "$VEXO_WIN_PREFIX/plugins/$kind" ]; then
    mkdir -p "$pkg/$kind"
    cp "$VEXO_WIN_PREFIX/plugins/$kind/"*.dll "$pkg/$kind/"
  fi
done

# The DLLs that the program, its libraries and the plug-ins import, found in
# the cache and in the mingw run-time; Windows' own DLLs are left to Windows.
gcc_dir=$(dirname "$($VEXO_MINGW-g++-posix -print-libgcc-file-name)")
search=("$VEXO_WIN_PREFIX/bin" "$gcc_dir" "/usr/$VEXO_MINGW/lib" "/usr/$VEXO_MINGW/bin")
declare -A seen=()
queue=()
while IFS= read -r -d '' f; do queue+=("$f"); done < <(
  find "$pkg" -type f \( -name '*.exe' -o -name '*.dll' -o -name 'app.so' \) -print0)
while [ ${#queue[@]} -gt 0 ]; do
  f=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    [ -e "$pkg/$dll" ] && continue
    for dir in "${search[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$pkg/"
        queue+=("$pkg/$dll")
        break
      fi
    done
  done < <($VEXO_MINGW-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p')
done

# What was imported and not found must be Windows' own: mingw-w64 has an
# import library for each of those.
missing=()
while IFS= read -r -d '' f; do
  while read -r dll; do
    [ -e "$pkg/$dll" ] && continue
    lower=${dll,,}
    case "$lower" in api-ms-win-*|ext-ms-*) continue ;; esac
    [ -f "/usr/$VEXO_MINGW/lib/lib${lower%.dll}.a" ] || missing+=("$dll")
  done < <($VEXO_MINGW-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$pkg" -type f \( -name '*.exe' -o -name '*.dll' -o -name 'app.so' \) -print0)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Imported but neither shipped nor part of Windows: $(printf '%s\n' "${missing[@]}" | sort -u | tr '\n' ' ')" >&2
  exit 1
fi

# No symbols in what is shipped.
find "$pkg" -type f \( -name '*.exe' -o -name '*.dll' -o -name 'app.so' \) \
  -exec $VEXO_MINGW-strip --strip-unneeded {} +

# The audio player's back end and what it decodes with.
for f in multimedia/ffmpegmediaplugin.dll avcodec-59.dll avformat-59.dll swresample-4.dll; do
  [ -f "$pkg/$f" ] || { echo "The package lacks $f" >&2; exit 1; }
done

# ---- The zip ---------------------------------------------------------------------
version=$(sed -n 's/^project(Vexo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
zip_file=$build/Vexo-$version-windows-x64.zip
rm -f "$zip_file"
(cd "$build/package" && zip -q -r -9 "$zip_file" Vexo)
vexo_log "package: $pkg ($(du -sh "$pkg" | cut -f1), $(find "$pkg" -type f | wc -l) files)"
vexo_log "zip: $zip_file ($(du -h "$zip_file" | cut -f1))"
