#!/usr/bin/env bash
# Builds Vexo.exe and its Windows suite with mingw-w64 into BUILD_FOLDER and
# runs the suite under Wine on a private virtual screen.
#
#   tests/windows/run_wine_suite.sh BUILD_FOLDER
#
# The category export's cases (tests/windows/export) run the app's own code
# with the package's libraries: they are built in the package's build tree
# (build-windows/cmake, VEXO_WINDOWS_BUILD_DIR, made by
# tools/windows/make_package.sh) and run beside the package's DLLs. Without
# that tree they are not run, and a line says so.
#
# Needs (Debian 12): g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine
# xvfb xauth imagemagick cmake ninja-build. Ends with the line "N passed, N failed"
# (both parts counted) and a non-zero status when anything failed.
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
cmake --build "$build" -j "${VEXO_JOBS:-$(nproc)}" >"$build/build.log" 2>&1 ||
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
read -r passed _ failed _ <<<"$summary"

# ---- The export's cases, in the package's build tree ----------------------------
package_build="${VEXO_WINDOWS_BUILD_DIR:-$source_root/build-windows}"
if [[ -f "$package_build/cmake/CMakeCache.txt" && -f "$package_build/package/Vexo/Vexo.exe" ]]; then
  export_output="$build/export-output.txt"
  # The package's build finds the Windows libraries through the cache's
  # pkg-config files (tools/windows/common.sh).
  if ! (source "$source_root/tools/windows/common.sh" &&
        cmake --build "$package_build/cmake" --target vexo_export_cases -j "${VEXO_JOBS:-$(nproc)}") \
        >"$build/export-build.log" 2>&1; then
    tail -30 "$build/export-build.log"
    echo "FAIL export cases: building them failed" | tee "$export_output"
    failed=$((failed + 1))
  else
    # The package's DLLs (Qt, libxlsxwriter, libzip, the engine) beside it.
    WINEPATH="$(winepath -w "$package_build/package/Vexo" 2>/dev/null)" \
      timeout --kill-after=10 300 wine "$package_build/cmake/tests/windows/export/vexo_export_cases.exe" \
      "$(winepath -w "$work" 2>/dev/null)" 2>>"$build/wine-stderr.txt" | tee "$export_output"
    export_status=${PIPESTATUS[0]}
    export_summary="$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$export_output" | tail -1)"
    if [[ -z "$export_summary" ]]; then
      echo "FAIL export cases: they did not report"
      failed=$((failed + 1))
    else
      read -r export_passed _ export_failed _ <<<"$export_summary"
      passed=$((passed + export_passed))
      failed=$((failed + export_failed))
    fi
    [[ $export_status -eq 0 ]] || status=1
  fi
else
  echo "export cases: not run (no package build in $package_build: tools/windows/make_package.sh makes it)"
fi

echo "$passed passed, $failed failed"
if [[ $status -ne 0 || $failed -ne 0 ]]; then
  exit 1
fi
exit 0
