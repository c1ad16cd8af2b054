#!/usr/bin/env bash
# Starts the run command's keyring session N times (default 20) and writes and
# reads secrets through it each time with the secret store plug-in's own test,
# as the app does at sign-in; prints how many starts worked and whether any
# password prompt was started.
#
#   tools/check_keyring_start.sh BUILD_DIR [N]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: $0 BUILD_DIR [N]}
runs=${2:-20}
probe="$build/tests/test_secret_store_plugin"
[ -x "$probe" ] || { echo "no $probe: build the test suite first" >&2; exit 2; }
ok=0
prompts=0
for i in $(seq 1 "$runs"); do
  dir=$(mktemp -d)
  mkdir -p "$dir/home" "$dir/run" && chmod 700 "$dir/run"
  if QT_QPA_PLATFORM=offscreen HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_DATA_HOME="$dir/data" \
       timeout 60 tools/with_keyring.sh "$dir/keyrings" "$probe" >"$dir/log" 2>&1; then
    ok=$((ok + 1))
  else
    echo "start $i failed:" >&2
    tail -5 "$dir/log" >&2
  fi
  if pgrep -f gcr-prompter >/dev/null; then prompts=$((prompts + 1)); fi
  rm -rf "$dir"
done
echo "keyring starts: $ok of $runs worked, $prompts with a password prompt"
[ "$ok" -eq "$runs" ] && [ "$prompts" -eq 0 ]
