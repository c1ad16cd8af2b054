#!/bin/sh
# Takes every screen's screenshots with the screenshot programs of a test
# build, one folder per program, so that a change to the screens can be
# held against the pictures from before it (tools/compare_screenshots.py).
#
#   tools/take_screenshots.sh OUT [build-dir]
#
# Runs under a private Xvfb when one is installed (menus show only under a
# display), else offscreen.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: take_screenshots.sh OUT [build-dir]}
build=${2:-build-test}
mkdir -p "$out"
out=$(cd "$out" && pwd)
programs="account_screenshots audio_recorder_screenshots browser_screenshots
categories_screenshots diseases_screenshots entry_screenshots main_view_screenshots
offline_screenshots settings_screenshots spreadsheet_images_screenshots
spreadsheet_screenshots sync_centre_screenshots"
failed=0
for program in $programs; do
  mkdir -p "$out/$program"
  # Each program reads its own variable for the folder; all are set.
  if VEXO_SCREENSHOT_DIR="$out/$program" VEXO_HOME_SHOTS="$out/$program" \
     VEXO_ENTRY_SHOTS="$out/$program" TZ=UTC LANG=C.UTF-8 \
     "$root/tools/run_manual.sh" "$build" "$program" >"$out/$program.log" 2>&1; then
    echo "$program: $(ls "$out/$program" | wc -l) pictures"
  else
    echo "$program: FAILED (see $out/$program.log)"
    failed=1
  fi
done
exit $failed
