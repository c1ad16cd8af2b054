#!/usr/bin/env bash
# Cross-builds a small program around the PDF plug-in's Windows renderer
# (Poppler, built by build_deps.sh into the cache) and runs it under Wine
# with a virtual X display: it opens sample documents, checks page counts,
# sizes, images and the open failures, and leaves the rendered pages as PNG
# files in the output folder (default /tmp/vexo-check-pdf-render). The demo's
# lab report names Helvetica without embedding it: a fresh Wine prefix has no
# Arial, Times New Roman or Courier New, so its text draws only from the
# package's standard font substitutes, laid beside the program as in the
# package (data/pdf_fonts).
#   tools/windows/check_pdf_render.sh [output folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
out=${1:-/tmp/vexo-check-pdf-render}
# VEXO_CHECK_BUILD_DIR puts the build elsewhere than the dependency cache.
build=${VEXO_CHECK_BUILD_DIR:-$VEXO_WIN_BUILD}/check_pdf_render

for name in qtbase freetype poppler pdffonts; do
  [ -f "$VEXO_WIN_STAMPS/$name" ] || { echo "$name is not in the cache: run build_deps.sh" >&2; exit 1; }
done
vexo_need_packages wine wine64 xvfb xauth

# (A tree that another checkout configured is started afresh.)
vexo_cmake_build "$here/check_pdf_render" "$build" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null

# What the program loads, beside it: the renderer's DLLs, Qt's and the
# mingw run-time.
cp -u "$VEXO_WIN_PREFIX"/bin/{libpoppler-qt6-3,libpoppler-126,libfreetype,libopenjp2,libzlib}.dll \
  "$VEXO_WIN_PREFIX"/bin/Qt6{Core,Gui}.dll "$build/"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  path=$($VEXO_MINGW-g++-posix -print-file-name="$dll")
  [ -f "$path" ] || path=/usr/$VEXO_MINGW/lib/$dll
  cp -u "$path" "$build/"
done

rm -rf "$build/data/pdf_fonts" && mkdir -p "$build/data"
cp -r "$VEXO_WIN_PREFIX/share/pdf_fonts" "$build/data/pdf_fonts"

mkdir -p "$out"
export WINEPREFIX=${WINEPREFIX:-/tmp/vexo-wine-check-pdf} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb-run -a wine "$build/check_pdf_render.exe" "$(winepath -w "$out")" \
  "$(winepath -w "$VEXO_ROOT/tests/preview_plugins/fixtures")" \
  "$(winepath -w "$here/check_pdf_render/mixed.pdf")" \
  "$(winepath -w "$VEXO_ROOT/tools/demo_samples/lab_report.pdf")"
