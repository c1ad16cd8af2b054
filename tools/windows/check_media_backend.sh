#!/usr/bin/env bash
# Cross-builds the app's audio player with its choice of media back end (the
# program tests/preview_core/media_backend_probe.cpp) against the cache and
# runs it under Wine, laid out as the package is: Qt's multimedia plug-in
# folder beside the program holds the FFmpeg and the Windows back ends. The
# player must take the FFmpeg one and load both a tone (WAV) and the demo's
# voice note (AAC in .m4a), which Wine's own media foundation cannot decode,
# and play the voice note into a sound server of the run's own: its position
# must move and sound must reach the server's sink.
# With only the Windows back end, as an older package had it, a start with
# QT_MEDIA_BACKEND=ffmpeg gives way to the Windows one, and a load there,
# loaded or not, ends with an outcome (the voice note's within two minutes);
# with no multimedia plug-in at all the player fails and says why. Every run
# must end normally.
#   tools/windows/check_media_backend.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
# VEXO_CHECK_BUILD_DIR puts the build elsewhere than the dependency cache.
build=${VEXO_CHECK_BUILD_DIR:-$VEXO_WIN_BUILD}/check_media_backend

for name in qtbase qtmultimedia qcoro; do
  [ -f "$VEXO_WIN_STAMPS/$name" ] || { echo "$name is not in the cache: run build_deps.sh" >&2; exit 1; }
done
vexo_need_packages wine wine64 xvfb xauth pulseaudio pulseaudio-utils

# (A tree that another checkout configured is started afresh.)
vexo_cmake_build "$here/check_media_backend" "$build" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null

run=$build/run
rm -rf "$run" && mkdir -p "$run/with/multimedia" "$run/windows/multimedia" "$run/without"
for folder in "$run/with" "$run/windows" "$run/without"; do
  cp "$build/media_backend_probe.exe" "$build/audio_playback.dll" "$VEXO_WIN_PREFIX"/bin/*.dll "$folder/"
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    path=$($VEXO_MINGW-g++-posix -print-file-name="$dll")
    [ -f "$path" ] || path=/usr/$VEXO_MINGW/lib/$dll
    cp "$path" "$folder/"
  done
done
cp "$VEXO_WIN_PREFIX"/plugins/multimedia/*.dll "$run/with/multimedia/"
cp "$VEXO_WIN_PREFIX"/plugins/multimedia/windowsmediaplugin.dll "$run/windows/multimedia/"

# A one-second tone (8 kHz, 16-bit mono WAV).
python3 - "$run/tone.wav" <<'PY'
import math, struct, sys
rate = 8000
data = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / rate))) for i in range(rate))
header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
open(sys.argv[1], "wb").write(header + b"data" + struct.pack("<I", len(data)) + data)
PY

export WINEPREFIX=${WINEPREFIX:-/tmp/vexo-wine-check-media} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
tone=$(winepath -w "$run/tone.wav")
voice=$(winepath -w "$VEXO_ROOT/tools/demo_samples/visit_note.m4a")
status=0
# The package's layout: the FFmpeg back end, the tone and the voice note load.
for file in "$tone" "$voice"; do
  with=$(xvfb-run -a wine "$run/with/media_backend_probe.exe" "$(winepath -w "$run/with")" "$file" |
    tr -d '\r' | tail -n 2)
  echo "the package's back ends, ${file##*\\}: $(echo "$with" | tr '\n' ' ')"
  [ "$with" = $'ffmpeg\nloaded' ] || status=1
done
# Played through the package's back end. Qt's Windows audio sink takes any
# format but the device's own through Media Foundation's resampler, which
# Wine and the Windows N editions lack: an FFmpeg back end that opened the
# sink in the voice note's format (22.05 kHz mono) ended the program at the
# first frame. What reaches the sink is recorded from its monitor.
vexo_private_sound_server "$run/pulse" "$run/pulseaudio.log" ||
  { echo "media back end check: the sound server did not start" >&2; exit 1; }
recorder=
trap 'kill $recorder "$VEXO_SOUND_SERVER_PID" 2>/dev/null || true' EXIT
parec --latency-msec=20 --raw --format=s16le --rate=44100 --channels=2 -d vexo_sink.monitor >"$run/sink.raw" 2>"$run/parec.log" &
recorder=$!
played_status=0
played=$(xvfb-run -a wine "$run/with/media_backend_probe.exe" "$(winepath -w "$run/with")" "$voice" play |
  tr -d '\r' | tail -n 2) || played_status=$?
# What the program handed the server plays out after it has ended: the
# recording stops once the sink holds no stream.
for _ in $(seq 1 100); do
  [ -z "$(pactl list sink-inputs short 2>/dev/null)" ] && break
  sleep 0.1
done
kill -INT "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true
# The loudest sample the sink took (16-bit; the voice note speaks from its
# start).
peak=$(python3 -c 'import array, sys
data = open(sys.argv[1], "rb").read()
samples = array.array("h", data[: len(data) // 2 * 2])
print(max((abs(v) for v in samples), default=0))' "$run/sink.raw")
echo "the voice note played: $(echo "$played" | tr '\n' ' ')(ended with $played_status; the sink's loudest sample $peak)"
{ [ $played_status -eq 0 ] && [ "$played" = $'ffmpeg\nplayed' ] && [ "$peak" -gt 1000 ]; } || status=1
# Only the Windows back end, started as an older start-up did.
export QT_MEDIA_BACKEND=ffmpeg
with=$(xvfb-run -a wine "$run/windows/media_backend_probe.exe" "$(winepath -w "$run/windows")" "$tone" |
  tr -d '\r' | tail -n 2)
echo "only the Windows back end: $(echo "$with" | tr '\n' ' ')"
# Windows loads the tone. Wine 8's media foundation opens no file URL at all
# (its file scheme handler keeps the slash before the drive: file:///Z:/...
# becomes the path /Z:/...), so there the load ends with the player's
# failure; either way it must end, with the Windows back end chosen.
{ [ "$(echo "$with" | wc -l)" -eq 2 ] && [ "$(echo "$with" | head -n 1)" = windows ] &&
  [ -n "$(echo "$with" | tail -n 1)" ]; } || status=1
# The voice note on the Windows back end: under Wine the load fails, as the
# tone's does (Windows itself loads it). Either way the probe ends, and soon: a failed load keeps
# nothing of the back end that the end could wait for.
started=$SECONDS
voice_status=0
voice_out=$(timeout 120 xvfb-run -a wine "$run/windows/media_backend_probe.exe" "$(winepath -w "$run/windows")" \
  "$voice" | tr -d '\r') || voice_status=$?
echo "the voice note on the Windows back end: $(echo "$voice_out" | tail -n 2 | tr '\n' ' ')(ended with $voice_status after $((SECONDS - started)) s)"
{ [ $voice_status -eq 0 ] && [ "$(echo "$voice_out" | tail -n 2 | head -n 1)" = windows ] &&
  [ -n "$(echo "$voice_out" | tail -n 1)" ]; } || status=1
without=$(xvfb-run -a wine "$run/without/media_backend_probe.exe" "$(winepath -w "$run/without")" "$tone" | tr -d '\r')
echo "without any back end: $(echo "$without" | tr '\n' ' ')"
# The start-up's own warning about the missing back end may come first.
[ "$(echo "$without" | tail -n 2)" = $'none\nNo media player is installed on this system' ] || status=1
[ $status -eq 0 ] && echo "media back end check passed" || echo "media back end check FAILED" >&2
exit $status
