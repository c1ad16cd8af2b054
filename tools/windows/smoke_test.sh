#!/usr/bin/env bash
# Runs the Windows package under Wine against the loopback stand-ins, as a
# new user would: the window "VEXO - Case Vault", the splash, the sign-in
# screen, sign-in with the demo account, the main view with the home grid,
# the previews of a PDF, a picture and a voice note, log out. Each step waits for what it expects to see on screen (with a
# time limit) and leaves a screenshot.
#
#   tools/windows/smoke_test.sh [--package DIR] [--out DIR] [--display :N]
#                               [--hold-audio SECONDS] [--winedebug CHANNELS]
#                               [--port-offset N] [--unsaved-sheet]
#
# --hold-audio keeps the voice note's preview open that long once its player
# is ready or has failed (the program must stay alive all along) before it is
# closed. --winedebug gives Vexo.exe Wine's debug channels (WINEDEBUG, e.g.
# "+seh,+loaddll"); their output goes to vexo.log. The figures tell how long
# the program took to end after its window was asked to close; a program that
# has not ended 30 s later is listed with its threads (procs.txt) and ended.
# --port-offset moves every loopback port of the demo's settings by N, so that
# runs can go side by side. --unsaved-sheet ends the walk differently: instead
# of logging out it opens the demo spreadsheet, types into a cell and closes
# the window at once; the stored grid file must then hold the typed text.
#
# DIR defaults to build-windows/package/Vexo, made by make_package.sh when
# missing. Screenshots and figures go to build-windows/smoke/ (--out). The
# run uses a virtual screen of its own unless a display is given (--display
# or VEXO_SMOKE_DISPLAY), which must then be running.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
root=$VEXO_ROOT
pkg=$root/build-windows/package/Vexo
out=$root/build-windows/smoke
display=${VEXO_SMOKE_DISPLAY:-}
hold_audio=0
vexo_winedebug=-all
port_offset=0
unsaved_sheet=0
usage="usage: $0 [--package DIR] [--out DIR] [--display :N] [--hold-audio SECONDS] [--winedebug CHANNELS] [--port-offset N] [--unsaved-sheet]"
while [ $# -gt 0 ]; do
  case $1 in
    --package) pkg=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --hold-audio) hold_audio=$2; shift 2 ;;
    --winedebug) vexo_winedebug=$2; shift 2 ;;
    --port-offset) port_offset=$2; shift 2 ;;
    --unsaved-sheet) unsaved_sheet=1; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done

[ -f "$pkg/Vexo.exe" ] || "$here/make_package.sh"
pkg=$(cd "$pkg" && pwd)
vexo_need_packages wine wine64 xvfb xdotool imagemagick x11-utils pulseaudio pulseaudio-utils ffmpeg \
  tesseract-ocr tesseract-ocr-eng
rm -rf "$out" && mkdir -p "$out"

# ---- The stand-ins (Linux programs on loopback) ------------------------------------
# VEXO_SMOKE_STANDINS names a stand-in program built before (repeated runs
# need not build one each).
standins=${VEXO_SMOKE_STANDINS:-}
if [ -z "$standins" ]; then
  "$root/tools/install_deps.sh"
  standin_build=${VEXO_RUN_BUILD_DIR:-$root/build-run}
  # A Linux build: pkg-config looks at the machine's libraries, not at the
  # Windows cache that common.sh points it to.
  env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_SYSROOT_DIR \
    cmake -S "$root" -B "$standin_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEXO_SANITIZE=OFF >/dev/null
  env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_SYSROOT_DIR \
    ninja -C "$standin_build" -j "$VEXO_JOBS" vexo_standins bundle_data >/dev/null
  standins=$standin_build/tests/vexo_standins
fi

work=$(mktemp -d /tmp/vexo-smoke.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  [ -s "$work/wine/drive_c/crash.txt" ] && cp "$work/wine/drive_c/crash.txt" "$out/crash.txt"
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

random_hex() { head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n'; }
export VEXO_FIREBASE_API_KEY=$(random_hex) VEXO_AI_API_KEY=$(random_hex)
export VEXO_DEMO_PASSWORD=Demo-$(random_hex)
# The demo's loopback settings: the stand-ins take their ports from them, the
# program the same addresses from the environment, which Wine hands on (the
# package's own settings are the product's and name no service).
source "$root/tools/demo_settings.sh"
if [ "$port_offset" -ne 0 ]; then
  moved=$work/demo_settings.json
  eval "$(python3 - "$demo_settings" "$moved" "$port_offset" <<'PY'
import json, re, shlex, sys
with open(sys.argv[1], encoding="utf-8") as f:
    settings = json.load(f)
offset = int(sys.argv[3])
for key, value in settings.items():
    if key == "wifi_sync_port":
        settings[key] = str(int(value) + offset)
    elif isinstance(value, str):
        settings[key] = re.sub(r"^(http://127\.0\.0\.1:)(\d+)$",
                               lambda m: m.group(1) + str(int(m.group(2)) + offset), value)
with open(sys.argv[2], "w", encoding="utf-8") as f:
    json.dump(settings, f)
for key, value in settings.items():
    print(f"export VEXO_{key.upper()}={shlex.quote(str(value))}")
PY
)"
  demo_settings=$moved
fi
"$standins" --settings "$demo_settings" \
  --data "$work/standins" >"$out/standins.log" 2>&1 &
standins_pid=$!
pids+=($standins_pid)
# (They end at once when a port of theirs is taken.)
for _ in $(seq 1 300); do
  [ -f "$work/standins/ready" ] && break
  kill -0 "$standins_pid" 2>/dev/null || break
  sleep 0.1
done
[ -f "$work/standins/ready" ] || { cat "$out/standins.log" >&2; exit 1; }

# ---- A sound server of the run's own ------------------------------------------------
vexo_private_sound_server "$work/pulse" "$out/pulseaudio.log" ||
  { echo "smoke test: the sound server did not start" >&2; exit 1; }
pids+=($VEXO_SOUND_SERVER_PID)

# ---- A display and a fresh Wine prefix -----------------------------------------------
if [ -n "$display" ]; then
  xdpyinfo -display "$display" >/dev/null 2>&1 ||
    { echo "smoke test: the display $display does not answer" >&2; exit 1; }
else
  # Xvfb picks a free display itself and writes its number once it listens;
  # a display whose server is not ours is never used.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$out/xvfb.log" 2>&1 &
  xvfb_pid=$!
  pids+=($xvfb_pid)
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$xvfb_pid" 2>/dev/null || [ ! -s "$work/display" ]; then
    cat "$out/xvfb.log" >&2
    echo "smoke test: Xvfb did not start" >&2
    exit 1
  fi
  display=:$(head -n 1 "$work/display")
fi
export DISPLAY=$display
xdpyinfo >/dev/null 2>&1 || { echo "smoke test: the display $display does not answer" >&2; exit 1; }
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
t=$SECONDS
wineboot --init >/dev/null 2>&1
# A program that fails leaves its backtrace in crash.txt (copied into the
# output folder) instead of waiting behind a dialog: a window program has no
# console that Wine's debugger could write to.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Debugger /d 'C:\windows\system32\cmd.exe /c C:\windows\system32\winedbg.exe --auto %ld %ld >C:\crash.txt 2>&1' /f >/dev/null 2>&1 || true
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Auto /d 1 /f >/dev/null 2>&1 || true
# (Wine's debugger otherwise shows its crash dialog and waits for a click
# before it writes anything.)
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  >/dev/null 2>&1 || true
wineserver -w
echo "wine prefix made in $((SECONDS - t)) s" >"$out/figures.txt"

# ---- Helpers --------------------------------------------------------------------------
shot() { import -window root "$out/$1.png"; }
# The colour "rrggbb" of the pixel at window-relative x,y on screen.
pixel() {
  import -window root -crop "1x1+$((wx + $1))+$((wy + $2))" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f'
}
# Waits up to $2 seconds for `$1` (a shell test) to hold; fails with $3 (and
# what the command $4, when given, prints then).
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    if [ $SECONDS -ge $deadline ]; then
      shot "failed-$(date +%s)"
      echo "smoke test: $3${4:+ ($(eval "$4"))}" >&2
      exit 1
    fi
    sleep 0.25
  done
}
# How many pixels of the window have the colour rrggbb.
count_colour() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${wx}+${wy}" png:- |
    convert - -fuzz 1% -fill black +opaque "#$1" -fill white -opaque "#$1" \
      -format '%[fx:int(mean*w*h)]' info:
}
# The text in the window's rectangle x,y,w,h, as Tesseract reads it (grey,
# four times the size, one line).
read_text() {
  import -window root -crop "${3}x${4}+$((wx + $1))+$((wy + $2))" png:- |
    convert - -colorspace gray -resize 400% png:- |
    tesseract stdin stdout --psm 7 2>/dev/null | tr -d '\n'
}
# The voice note preview's "position / length" as "mm:ss mm:ss" (nothing when
# not readable): beside the round play button, under "Audio Playback".
playback_times() {
  read_text $time_x $time_y $time_w $time_h |
    sed -n 's|.*\([0-9][0-9]\)[:.]\([0-9][0-9]\) */ *\([0-9][0-9]\)[:.]\([0-9][0-9]\).*|\1:\2 \3:\4|p'
}
# (Clear of the button's edge, which Tesseract reads as a character and
# then loses the times' colons.)
time_x=112 time_y=270 time_w=188 time_h=24
# "x y w h" as ImageMagick's crop geometry on screen.
area_geometry() { echo "${3}x${4}+$((wx + $1))+$((wy + $2))"; }
# How many pixels of the window's rectangle x,y,w,h are darker than mid-grey.
dark_pixels() {
  import -window root -crop "$(area_geometry "$@")" png:- |
    convert - -colorspace gray -threshold 50% -negate -format '%[fx:int(mean*w*h)]' info:
}
close_to() {  # close_to rrggbb rrggbb: each channel within 24
  local a=$1 b=$2 i
  [ ${#a} -eq 6 ] || return 1
  for i in 0 2 4; do
    local d=$(( 16#${a:$i:2} - 16#${b:$i:2} ))
    [ ${d#-} -le 24 ] || return 1
  done
}

# ---- The run --------------------------------------------------------------------------
# Cold start: from starting the program to its window on screen (the window
# shows once its first frame is drawn).
start_ns=$(date +%s%N)
(cd "$pkg" && WINEDEBUG=$vexo_winedebug exec wine "$pkg/Vexo.exe") >"$out/vexo.log" 2>&1 &
vexo_pid=$!
pids+=($vexo_pid)
wait_for 'wid=$(xdotool search --onlyvisible --name "^VEXO - Case Vault$" 2>/dev/null | head -n 1); [ -n "$wid" ]' \
  120 "no window \"VEXO - Case Vault\""
first_frame_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
shot 01-first-frame
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
echo "window: ${WIDTH}x${HEIGHT} at ${wx},${wy}" >>"$out/figures.txt"
echo "cold start to first frame: ${first_frame_ms} ms" >>"$out/figures.txt"

white=ffffff
teal=113236      # the sign-in screen's right half
sidebar=012d33   # the main view's side bar (narrow or wide, by the window's width)
# The splash: the logo on white, edge to edge.
if close_to "$(pixel 1000 600)" $white && close_to "$(pixel 40 40)" $white; then
  shot 02-splash
  echo "splash: seen" >>"$out/figures.txt"
else
  echo "splash: gone before the first look" >>"$out/figures.txt"
fi

# The sign-in screen: white on the left, the dark panel on the right.
wait_for 'close_to "$(pixel 1000 600)" $teal && close_to "$(pixel 40 40)" $white' 60 \
  "the sign-in screen did not appear"
sleep 0.5
shot 03-sign-in

# Sign in with the demo account.
# The form stands in the middle of the window's height.
xdotool mousemove $((wx + 320)) $((wy + HEIGHT / 2 - 51)) click 1
xdotool type --delay 20 "doctor@vexo.test"
xdotool mousemove $((wx + 320)) $((wy + HEIGHT / 2 + 39)) click 1
xdotool type --delay 20 "$VEXO_DEMO_PASSWORD"
shot 04-filled-in
signin_ns=$(date +%s%N)
xdotool key Return
wait_for 'close_to "$(pixel 45 386)" $sidebar' 60 "the main view did not appear after signing in"
echo "sign-in to main view: $(( ($(date +%s%N) - signin_ns) / 1000000 )) ms" >>"$out/figures.txt"
# The home grid: the first record's initials badge, wherever the grid's
# columns put it.
wait_for '[ "$(count_colour e2eeed)" -gt 600 ]' 60 "the home grid did not show the demo records"
sleep 0.5
shot 05-main-view

# Previews: John Carter's record, its folder "Sample files", then a PDF, a
# picture and the voice note, each closed with the preview's back button. A
# preview covers the side bar; the program must still run once it is shown
# (a media back end that the package lacks used to end it on any preview).
click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; }
alive() {
  kill -0 "$vexo_pid" 2>/dev/null && return 0
  shot "failed-ended"
  echo "ended $1" >>"$out/figures.txt"
  grep -m1 "Unhandled \(exception\|page fault\)" "$out/vexo.log" | sed 's/^/crash: /' | tr -d '\r' >>"$out/figures.txt" || true
  echo "smoke test: Vexo.exe ended $1" >&2
  exit 1
}
# The record is searched for ("Search All" stands at the grid's top right),
# so that it is the first card whatever the grid's columns.
click_at $((WIDTH - 314)) 156
xdotool type --delay 20 "John Carter"
wait_for '[ "$(count_colour e2eeed)" -lt 600 ]' 30 "the search did not narrow the home grid"
sleep 0.5
shot 05b-searched
click_at 298 270
# The record's folders: the black "New Folder" at the top right (a pixel
# left of its icon).
wait_for 'close_to "$(pixel $((WIDTH - 176)) 154)" 000000' 30 "the record's folders did not show"
sleep 0.5
click_at 652 254
# The folder's files: the black "Record Audio" beside "Upload File".
wait_for 'close_to "$(pixel $((WIDTH - 339)) 154)" 000000' 30 "the folder's files did not show"
sleep 1
shot 06-sample-files
opened() { ! close_to "$(pixel 45 386)" $sidebar; }
preview() {  # preview NAME X Y: opens the file card at x,y and closes it again
  click_at "$2" "$3"
  # A click that a busy machine's program took while it still drew the
  # folder is given once more.
  local deadline=$((SECONDS + 15))
  until opened || [ $SECONDS -ge $deadline ]; do sleep 0.25; done
  opened || click_at "$2" "$3"
  wait_for 'opened' 60 "the preview of the $1 did not open"
  sleep 3
  alive "when the $1 was previewed"
  wait_for '! close_to "$(pixel 45 386)" $sidebar' 5 "the preview of the $1 closed by itself"
  shot "07-preview-$1"
}
# The folder's files stand in a grid in name order (five columns in this
# window): the picture, the PDF, and the voice note on the second row.
# The PDF preview: the page under the header, whose "PDF - Page n of m"
# stands under the file's name, beside the back button.
page_area="0 90 $WIDTH $((HEIGHT - 90))"
page_label="70 36 330 26"
preview pdf 768 326
# The demo's lab report names Helvetica without embedding it: its page must
# hold text (dark pixels in the page's area; a page drawn without its text is
# a white sheet), and so must its third page, turned to with the wheel.
wait_for '[ "$(dark_pixels $page_area)" -gt 300 ]' 30 "the PDF's page shows no text" \
  'echo "$(dark_pixels $page_area) dark pixels"'
shot 07-preview-pdf-page1
page1_dark=$(dark_pixels $page_area)
import -window root -crop "$(area_geometry $page_area)" "$work/page1.png"
# Two notches of the wheel down over the page turn two pages on.
xdotool mousemove $((wx + WIDTH / 2)) $((wy + HEIGHT / 2)) click 5
sleep 0.5
xdotool click 5
# (Tesseract may drop the small label's spaces or read its "o" as a nought.)
wait_for 'read_text $page_label | tr -d " " | grep -Eq "Page3[o0O]f6"' 30 "the PDF did not turn to page 3" \
  'echo "read: $(read_text $page_label)"'
# Drawn, and not page 1's picture.
wait_for '[ "$(dark_pixels $page_area)" -gt 300 ] &&
  [ "$(import -window root -crop "$(area_geometry $page_area)" png:- |
       compare -metric AE - "$work/page1.png" null: 2>&1 | cut -d" " -f1)" -gt 100 ]' 30 \
  "the PDF's page 3 shows no text" 'echo "$(dark_pixels $page_area) dark pixels"'
shot 07-preview-pdf-page3
echo "pdf: page 1 holds $page1_dark dark pixels, page 3 $(dark_pixels $page_area)" >>"$out/figures.txt"
click_at 39 34
wait_for 'close_to "$(pixel 45 386)" $sidebar' 30 "the PDF preview did not close"
preview image 230 326
click_at 39 34
wait_for 'close_to "$(pixel 45 386)" $sidebar' 30 "the picture's preview did not close"
preview audio 230 462
# The player gets ready: its round play button turns dark (disabled, it is
# grey). A preview that says the file cannot be played instead (the red Retry
# of "Failed to Load File") fails the run.
wait_for 'close_to "$(pixel 70 274)" 02383f || close_to "$(pixel 646 461)" ef4444' 60 \
  "the voice note's player neither got ready nor said why not"
alive "when the voice note's player was made"
shot 07-preview-audio-ready
if ! close_to "$(pixel 70 274)" 02383f; then
  echo "voice note: the preview says the file cannot be played" >>"$out/figures.txt"
  echo "smoke test: the voice note cannot be played" >&2
  exit 1
fi
# "position / length" beside the play button shows the file's length (whole
# seconds, as its headers give it).
length_s=$(ffprobe -v error -show_entries format=duration -of csv=p=0 \
  "$root/tools/demo_samples/visit_note.m4a" | cut -d. -f1)
length_shown=$(printf '%02d:%02d' $((length_s / 60)) $((length_s % 60)))
wait_for '[ "$(playback_times | cut -d" " -f2)" = "$length_shown" ]' 30 \
  "the voice note's length is not shown as $length_shown" 'echo "read: $(read_text $time_x $time_y $time_w $time_h)"'
echo "voice note: ready, \"$(playback_times | sed 's| | / |')\" shown (its length is $length_shown)" >>"$out/figures.txt"
# Play: a stream plays into the run's sound server and the position moves.
click_at 70 274
wait_for '[ -n "$(pactl list sink-inputs short 2>/dev/null)" ]' 15 \
  "Play sent no sound to the sound server"
wait_for 'at=$(playback_times | cut -d" " -f1); [ -n "$at" ] && [ "$at" != "00:00" ]' 15 \
  "Play did not move the position" 'echo "read: $(read_text $time_x $time_y $time_w $time_h)"'
shot 07-preview-audio-playing
echo "voice note: playing into the sound sink, \"$(playback_times | sed 's| | / |')\" shown" >>"$out/figures.txt"
if [ "$hold_audio" -gt 0 ]; then
  hold_end=$((SECONDS + hold_audio))
  while [ $SECONDS -lt $hold_end ]; do
    alive "while the voice note's preview was held open"
    sleep 1
  done
  alive "while the voice note's preview was held open"
  echo "voice note: preview held open ${hold_audio} s" >>"$out/figures.txt"
  shot 07-preview-audio-held
fi
click_at 39 34
wait_for 'close_to "$(pixel 45 386)" $sidebar' 30 "the voice note's preview did not close"
echo "previews: pdf, image and audio opened and closed" >>"$out/figures.txt"

sheet_text="Walked $(date +%s)"
sheet_lost=0
if [ "$unsaved_sheet" -eq 1 ]; then
  # Home (the side bar's house), the demo spreadsheet by search, a cell typed
  # into and left unsaved: the close below must store it.
  click_at 50 172
  wait_for 'close_to "$(pixel 45 386)" $sidebar' 30 "home did not come back"
  sleep 1
  click_at $((WIDTH - 314)) 156
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "Lab Results"
  sleep 1
  click_at 284 267
  # The editor: its green Save button at the top right.
  wait_for 'close_to "$(pixel $((WIDTH - 100)) 42)" 16a34a' 60 "the spreadsheet did not open"
  sleep 2
  shot 08-sheet-open
  # Row 5 of the first column (rows 1-4 hold the demo's values).
  click_at 146 427
  sleep 0.5
  xdotool type --delay 30 "$sheet_text"
  xdotool key Return
  sleep 0.5
  shot 09-sheet-unsaved
else
  # Log out: the side bar's Logout (at its foot), then the dialog's Logout
  # (the dialog stands in the middle of the window).
  xdotool mousemove $((wx + 50)) $((wy + HEIGHT - 56)) click 1
  wait_for '! close_to "$(pixel 900 $((HEIGHT - 60)))" $white' 30 "the logout dialog did not appear"
  sleep 0.3
  shot 08-logout-dialog
  xdotool mousemove $((wx + WIDTH / 2 + 88)) $((wy + HEIGHT / 2 + 81)) click 1
  wait_for 'close_to "$(pixel 1000 600)" $teal && close_to "$(pixel 40 40)" $white' 60 \
    "the sign-in screen did not come back after logging out"
  sleep 0.5
  shot 09-logged-out
fi

# Close the window as a user does; the program ends with 0, soon.
close_ns=$(date +%s%N)
wine taskkill /IM Vexo.exe >/dev/null 2>&1 || true
( sleep 30
  if kill -0 "$vexo_pid" 2>/dev/null; then
    # Still there: which of its threads are left, for the figures.
    wine winedbg --command "info process" >"$out/procs.txt" 2>&1 || true
    wine winedbg --command "info thread" >>"$out/procs.txt" 2>&1 || true
    # Where its threads wait, from the Linux side (winedbg cannot attach to
    # a process that is ending): the stacks' addresses with the modules'
    # places to read them against.
    if command -v gdb >/dev/null; then
      for p in /proc/[0-9]*; do
        tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -q 'Vexo\.exe' || continue
        tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
        echo "== Linux process ${p#/proc/}" >>"$out/procs.txt"
        timeout 60 gdb -p "${p#/proc/}" -batch -ex "info threads" -ex "thread apply all bt 40" \
          >>"$out/procs.txt" 2>&1 || true
        grep -iE '\.(dll|drv|exe|so)' "$p/maps" >"$out/maps-${p#/proc/}.txt" 2>/dev/null || true
      done
    fi
    kill "$vexo_pid" 2>/dev/null
  fi ) &
watchdog=$!
status=0
wait "$vexo_pid" || status=$?
exit_ms=$(( ($(date +%s%N) - close_ns) / 1000000 ))
kill "$watchdog" 2>/dev/null || true
wait "$watchdog" 2>/dev/null || true
if [ -f "$out/procs.txt" ]; then
  echo "exit: still running 30 s after the close (threads in procs.txt)" >>"$out/figures.txt"
else
  echo "exit after close: ${exit_ms} ms" >>"$out/figures.txt"
fi
if grep -q "Unhandled \(exception\|page fault\)" "$out/vexo.log"; then
  echo "crash: $(grep -m1 "Unhandled \(exception\|page fault\)" "$out/vexo.log" | tr -d '\r')" >>"$out/figures.txt"
fi
echo "exit status: $status" >>"$out/figures.txt"
if [ "$unsaved_sheet" -eq 1 ]; then
  # The storage stand-in keeps each object beside a JSON file with its name.
  meta=$(grep -l '"name":"[^"]*/Lab Results 2024/data.csv"' "$work/standins/storage/objects/"*.json | head -n 1)
  # The typed cell starts its row; the row's empty cells after it may be
  # left out of the file.
  if [ -n "$meta" ] && grep -qE "^$sheet_text(,|\$)" "${meta%.json}"; then
    echo "unsaved spreadsheet: stored on close" >>"$out/figures.txt"
  else
    echo "unsaved spreadsheet: NOT stored on close" >>"$out/figures.txt"
    sheet_lost=1
  fi
fi
echo "package: $(du -sh "$pkg" | cut -f1), $(find "$pkg" -type f | wc -l) files" >>"$out/figures.txt"
cat "$out/figures.txt"
[ $status -eq 0 ] || { echo "smoke test: the program ended with $status" >&2; exit 1; }
[ $sheet_lost -eq 0 ] || { echo "smoke test: the spreadsheet's edit was lost on close" >&2; exit 1; }
echo "smoke test passed; screenshots in $out"
