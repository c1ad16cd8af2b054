#!/usr/bin/env bash
# Builds Vexo.exe and its Windows suite with mingw-w64 into BUILD_FOLDER and
# runs the suite under Wine on a private virtual screen.
#
#   tests/windows/run_wine_suite.sh BUILD_FOLDER
#
# Needs (Debian 12): g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine
# xvfb xauth imagemagick cmake ninja-build. Ends with the line "N passed, N failed"
# and a non-zero status when anything failed.
set -uo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_FOLDER" >&2
  exit 2
fi

source_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
mkdir -p "$1"
build="$(cd "$1" && pwd)"

fail() {
  echo "$1" >&2
  echo "0 passed, 1 failed"
  exit 1
}

for tool in x86_64-w64-mingw32-g++-posix wine xvfb-run xauth cmake; do
  command -v "$tool" >/dev/null || fail "missing $tool"
done
generator=()
if command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$source_root/tests/windows" -B "$build" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$source_root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; fail "configuring the mingw build failed"; }
fi
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 ||
  { tail -50 "$build/build.log"; fail "building with mingw failed"; }

# A Wine installation of our own, quiet, and without the .NET and HTML engine
# installers that a first start would otherwise offer.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
export WINEARCH=win64
unset DISPLAY

work="$build/wine-work"
rm -rf "$work"
mkdir -p "$work"
output="$build/suite-output.txt"

# A screen large enough for the window at 168 DPI (2240 x 1260 pixels). Each
# start of the program is ended by the suite after 30 s; the whole run after
# 15 minutes.
timeout --kill-after=10 900 xvfb-run -a -s "-screen 0 3840x2160x24 -nolisten tcp" bash -c '
  wineboot --init >/dev/null 2>&1
  wine "$0/bin/vexo_host_tests.exe" "$1"
  status=$?
  wineserver -w
  exit $status
' "$build" "$work" 2>"$build/wine-stderr.txt" | tee "$output"
status=${PIPESTATUS[0]}

summary="$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$output" | tail -1)"
if [[ -z "$summary" ]]; then
  tail -20 "$build/wine-stderr.txt" >&2
  fail "the suite did not report"
fi
echo "$summary"
if [[ $status -ne 0 ]]; then
  exit 1
fi
exit 0
