#!/bin/sh
# Runs a program against a private PulseAudio server in a throw-away folder:
# one null sink ("vexo_sink", 44.1 kHz mono) and, as the default input, a
# source fed by the sink's monitor ("vexo_mic": Qt lists no monitor sources as
# inputs), so that what is played into the sink is what a recorder hears. No
# sound server, home or configuration of the user is touched.
#
#   tests/plugins/with_pulseaudio.sh PROGRAM [ARG ...]
#
# The server is stopped when the program ends, also when it fails. If the
# server cannot start, the script says why and fails: it never skips.
set -u
if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [ARG ...]" >&2
  exit 2
fi
for tool in pulseaudio pactl paplay ffprobe; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with_pulseaudio.sh: needs $tool (Debian packages pulseaudio, pulseaudio-utils, ffmpeg)" >&2
    exit 1
  fi
done

dir=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/run" \
       XDG_CACHE_HOME="$dir/cache" PULSE_RUNTIME_PATH="$dir/run/pulse" \
       PULSE_STATE_PATH="$dir/state" PULSE_SERVER="unix:$dir/run/pulse/native"
unset PULSE_COOKIE PULSE_SINK PULSE_SOURCE
mkdir -p "$HOME" "$XDG_CONFIG_HOME/pulse" "$XDG_RUNTIME_DIR/pulse" "$XDG_CACHE_HOME" \
         "$PULSE_STATE_PATH"
chmod 700 "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/pulse"
# Clients never start a server of their own behind the test's back.
echo "autospawn = no" >"$XDG_CONFIG_HOME/pulse/client.conf"

# As root (CI), --system=no keeps it a per-user server in the folder above;
# -n skips the system's default.pa, --disallow-exit keeps clients from ending it.
pulseaudio --daemonize=no --system=no --exit-idle-time=-1 -n --disallow-exit \
  --disallow-module-loading=no --disable-shm=yes --use-pid-file=no \
  --log-target="file:$dir/pulseaudio.log" \
  --load="module-null-sink sink_name=vexo_sink rate=44100 channels=1" \
  --load="module-remap-source master=vexo_sink.monitor source_name=vexo_mic rate=44100 channels=1" \
  --load="module-native-protocol-unix socket=$dir/run/pulse/native auth-anonymous=1" \
  </dev/null >/dev/null 2>&1 &
server=$!

tries=0
until pactl info >/dev/null 2>&1; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with_pulseaudio.sh: the PulseAudio server ended at start; its log:" >&2
    cat "$dir/pulseaudio.log" >&2 2>/dev/null
    server=
    exit 1
  fi
  tries=$((tries + 1))
  if [ $tries -gt 200 ]; then
    echo "with_pulseaudio.sh: the PulseAudio server did not answer within 20 s; its log:" >&2
    cat "$dir/pulseaudio.log" >&2 2>/dev/null
    exit 1
  fi
  sleep 0.1  # polling the server's socket: it signals nothing when it is ready
done
if ! pactl set-default-source vexo_mic || ! pactl set-default-sink vexo_sink; then
  echo "with_pulseaudio.sh: could not make the null sink the default device" >&2
  exit 1
fi

"$@"
