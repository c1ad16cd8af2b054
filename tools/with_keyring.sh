#!/usr/bin/env bash
# Runs a command inside a private D-Bus session whose Secret Service is a
# gnome-keyring that is unlocked before the command starts.
#
#   tools/with_keyring.sh KEYRING_DATA_DIR COMMAND [ARG ...]
#
# The private bus activates no service: no second keyring daemon and no
# password prompt ("Choose password for new keyring") can be started behind the
# command's back. The command starts only once the Secret Service owns its bus
# name and its default collection answers as unlocked; otherwise the script
# fails with a message and the command never runs.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 KEYRING_DATA_DIR COMMAND [ARG ...]" >&2
  exit 2
fi
keyring_dir=$1
shift
mkdir -p "$keyring_dir"

conf=$(mktemp)
trap 'rm -f "$conf"' EXIT
cat >"$conf" <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF

export VEXO_KEYRING_DIR=$keyring_dir
export VEXO_KEYRING_PW=${VEXO_KEYRING_PW:-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')}
status=0
dbus-run-session --config-file="$conf" -- bash -c '
  set -euo pipefail
  printf %s "$VEXO_KEYRING_PW" |
    XDG_DATA_HOME="$VEXO_KEYRING_DIR" gnome-keyring-daemon --unlock --components=secrets >/dev/null
  unset VEXO_KEYRING_PW VEXO_KEYRING_DIR
  ready=
  for _ in $(seq 1 200); do
    if gdbus call --session --dest org.freedesktop.secrets \
         --object-path /org/freedesktop/secrets/aliases/default \
         --method org.freedesktop.DBus.Properties.Get \
         org.freedesktop.Secret.Collection Locked 2>/dev/null | grep -q "<false>"; then
      ready=1
      break
    fi
    sleep 0.05
  done
  if [ -z "$ready" ]; then
    echo "with_keyring: the Secret Service did not come up unlocked" >&2
    exit 1
  fi
  exec "$@"' with_keyring "$@" || status=$?
exit $status
