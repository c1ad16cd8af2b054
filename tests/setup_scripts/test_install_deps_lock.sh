#!/usr/bin/env bash
# install_deps.sh and a package manager that another program holds: it waits
# for the lock and says who holds it, goes on once the lock is free, and gives
# up with a reason once its bound has passed, never calling apt meanwhile.
# apt-get and dpkg-query are stand-ins that only record their calls; the
# locks are files of the test, held by a program of its own the way apt and
# dpkg hold theirs (fcntl).
#   test_install_deps_lock.sh SOURCE_DIR
set -u
root=${1:?usage: $0 SOURCE_DIR}
work=$(mktemp -d)
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
echo "unknown ok not-installed"
EOF
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
echo "\$*" >>"$work/apt.log"
EOF
chmod +x "$work/bin/"*
touch "$work/lock-frontend" "$work/lists-lock"
export PATH="$work/bin:$PATH" VEXO_APT_LOCKS="$work/lock-frontend $work/lists-lock"

# Waits up to 30 s for the shell test $1.
wait_until() {
  local deadline=$((SECONDS + 30))
  until eval "$1"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}

# Holds an fcntl lock on $1 until the file $1.release appears.
hold() {
  python3 - "$1" <<'PY' &
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[1] + ".held", "w").close()
while not os.path.exists(sys.argv[1] + ".release"):
    time.sleep(0.05)
PY
  holder=$!
  held="$1.held"
  wait_until '[ -f "$held" ]' || fail "the test's lock holder did not start"
}

# ---- Nothing held: apt runs at once, nothing is said about waiting.
rm -f "$work/apt.log"
VEXO_APT_LOCK_WAIT=30 bash "$root/tools/install_deps.sh" >"$work/free.out" 2>&1
status=$?
[ $status -eq 0 ] || fail "free: ended with $status: $(cat "$work/free.out")"
grep -q "^.*update" "$work/apt.log" 2>/dev/null && grep -q "install -y" "$work/apt.log" ||
  fail "free: apt-get was not run for update and install"
grep -q "DPkg::Lock::Timeout=30" "$work/apt.log" 2>/dev/null ||
  fail "free: apt-get was not told to wait for a lock within the bound"
grep -q "Waiting" "$work/free.out" && fail "free: said it waited: $(cat "$work/free.out")"

# ---- Held, then let go: it waits, names the holder, then runs apt.
rm -f "$work/apt.log"
hold "$work/lists-lock"
VEXO_APT_LOCK_WAIT=60 bash "$root/tools/install_deps.sh" >"$work/held.out" 2>&1 &
run=$!
if wait_until 'grep -q "Waiting for the package manager" "$work/held.out"'; then
  grep -q "python3 (pid $holder) holds $work/lists-lock" "$work/held.out" ||
    fail "held: the holder is not named: $(cat "$work/held.out")"
  grep -q "up to 60 s" "$work/held.out" || fail "held: the bound is not told: $(cat "$work/held.out")"
  [ -s "$work/apt.log" ] && fail "held: apt-get ran while the lock was held: $(cat "$work/apt.log")"
else
  fail "held: no word of waiting: $(cat "$work/held.out")"
fi
touch "$work/lists-lock.release"
wait "$holder"
holder=
wait "$run"
status=$?
[ $status -eq 0 ] || fail "held: ended with $status once the lock was free: $(cat "$work/held.out")"
grep -q "install -y" "$work/apt.log" 2>/dev/null || fail "held: apt-get install did not run once free"
grep -q "free after" "$work/held.out" || fail "held: did not say the wait was over"
rm -f "$work/lists-lock".*

# ---- Held past the bound: it gives up, says why, and never runs apt.
rm -f "$work/apt.log"
hold "$work/lock-frontend"
VEXO_APT_LOCK_WAIT=2 bash "$root/tools/install_deps.sh" >"$work/late.out" 2>&1
status=$?
[ $status -ne 0 ] || fail "late: ended with 0 while the lock was still held"
grep -q "still busy after [0-9]* s: python3 (pid $holder) holds $work/lock-frontend" "$work/late.out" ||
  fail "late: no reason given: $(cat "$work/late.out")"
[ -s "$work/apt.log" ] && fail "late: apt-get ran: $(cat "$work/apt.log")"
touch "$work/lock-frontend.release"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install_deps lock checks passed"
