#!/usr/bin/env bash
# ./run with its build folder named absolutely and relatively: the app is
# started from that folder and the demo's files are made there, and nothing
# the script started is left running once the app has ended. The script runs
# in a copy of the project with stand-ins of the build tools, the install
# step, the loopback stand-ins and the keyring wrapper (which records what it
# was asked to start); no package is installed and nothing is built.
#   test_run_script.sh SOURCE_DIR
set -u
root=${1:?usage: $0 SOURCE_DIR}
work=$(mktemp -d)
cleanup() {
  # A stand-in that the script under test left behind is ended here, so
  # that a failing run leaves nothing either.
  for pid_file in "$work"/standins-*.pid; do
    [ -f "$pid_file" ] && kill "$(cat "$pid_file")" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

project="$work/project"
mkdir -p "$project/tools" "$work/bin"
cp "$root/run" "$project/run"
cp "$root/tools/demo_settings.sh" "$root/tools/demo_settings.json" "$project/tools/"
mkdir -p "$project/tools/demo_samples"
cp "$root/tools/demo_samples/ward_rounds_export.csv" "$root/tools/demo_samples/chest_xray_preview.png" \
  "$project/tools/demo_samples/"
printf '#!/bin/sh\nexit 0\n' >"$project/tools/install_deps.sh"
# The keyring wrapper stand-in: records the program it was to start and the
# demo's data folder, then ends as the app would when its window closes.
cat >"$project/tools/with_keyring.sh" <<EOF
#!/bin/sh
echo "app=\$2" >"$work/started"
echo "data=\$XDG_DATA_HOME" >>"$work/started"
EOF
# cmake and ninja: cmake makes the build folder, ninja puts a loopback
# stand-in program into it that says it is ready and then runs until ended.
cat >"$work/bin/cmake" <<'EOF'
#!/bin/sh
while [ $# -gt 0 ]; do
  [ "$1" = "-B" ] && mkdir -p "$2"
  shift
done
EOF
cat >"$work/bin/ninja" <<EOF
#!/bin/sh
build=\$2
mkdir -p "\$build/tests"
cat >"\$build/tests/vexo_standins" <<'STANDIN'
#!/bin/sh
while [ \$# -gt 0 ]; do
  [ "\$1" = "--data" ] && data=\$2
  shift
done
mkdir -p "\$data"
echo \$\$ >"$work/standins-\$\$.pid"
touch "\$data/ready"
exec sleep 300
STANDIN
chmod +x "\$build/tests/vexo_standins"
EOF
# A sound server that answers: the script starts none of its own.
printf '#!/bin/sh\nexit 0\n' >"$work/bin/pactl"
chmod +x "$project/tools/"*.sh "$work/bin/"*

# Runs ./run with VEXO_RUN_BUILD_DIR=$1 and checks that the app came from
# the build folder $2 and that no stand-in outlives the script.
check() {
  local given=$1 expected=$2
  rm -f "$work/started" "$work"/standins-*.pid
  local output
  output=$(cd "$work" && PATH="$work/bin:$PATH" DISPLAY=:99 VEXO_RUN_BUILD_DIR="$given" \
    timeout 60 "$project/run" 2>&1)
  local status=$?
  [ $status -eq 0 ] || fail "$given: ./run ended with $status: $output"
  if [ ! -f "$work/started" ]; then
    fail "$given: the app was never started"
  else
    grep -qx "app=$expected/bundle/vexo" "$work/started" ||
      fail "$given: the app started was not $expected/bundle/vexo: $(cat "$work/started")"
    grep -qx "data=$expected/demo-home/data" "$work/started" ||
      fail "$given: the demo's data folder was not under $expected"
  fi
  [ -f "$expected/demo-home/standins/ready" ] ||
    fail "$given: the stand-ins did not keep their data under $expected"
  local pid_file found=0
  for pid_file in "$work"/standins-*.pid; do
    [ -f "$pid_file" ] || continue
    found=1
    kill -0 "$(cat "$pid_file")" 2>/dev/null &&
      fail "$given: the stand-ins (pid $(cat "$pid_file")) still run after ./run ended"
  done
  [ $found -eq 1 ] || fail "$given: the stand-ins never started"
}

check "$work/elsewhere/build" "$work/elsewhere/build"
check "build-run" "$project/build-run"

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok"
