#!/usr/bin/env bash
# Draws the account screens and the shared controls as PNG files.
#   tools/account_screenshots.sh [build dir] [output dir]
# The build dir defaults to build-test, the output dir to <build dir>/screenshots.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-test}"
out="${2:-$build/screenshots}"
program="$build/tests/manual/account_screenshots"
if [[ ! -x "$program" ]]; then
  echo "No $program: build the target account_screenshots first" >&2
  exit 1
fi
mkdir -p "$out"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export VEXO_SOURCE_DIR="$root"
export VEXO_BUNDLE_DIR="$build/bundle"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
export VEXO_SCREENSHOT_DIR="$out"
"$program"
echo "Pictures in $out"
