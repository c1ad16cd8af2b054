#!/usr/bin/env bash
# Runs the test suite (an existing sanitizer build) RUNS times in a row with
# one CPU burner per core beside `ctest -j 8`, and prints each run's outcome.
# The burners are shell loops that end with the script.
#
#   tools/stress_suite.sh BUILD_DIR [RUNS] [extra ctest arguments]
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR [RUNS] [ctest args]}
runs=${2:-2}
shift $(($# >= 2 ? 2 : 1))
burners=()
stop() { for p in "${burners[@]}"; do kill "$p" 2>/dev/null; done; }
trap stop EXIT INT TERM
for _ in $(seq 1 "$(nproc)"); do
  (while :; do :; done) &
  burners+=($!)
done
failed=0
for i in $(seq 1 "$runs"); do
  start=$(date +%s)
  if (cd "$build" && ctest -j 8 --timeout 900 --output-on-failure "$@") >"$build/stress-run-$i.log" 2>&1; then
    outcome=passed
  else
    outcome=FAILED
    failed=1
  fi
  echo "run $i: $outcome in $(($(date +%s) - start)) s; $(grep -E 'tests passed|tests failed' "$build/stress-run-$i.log" | tail -1)"
  grep -E '^\s+[0-9]+ - ' "$build/stress-run-$i.log" || true
done
exit $failed
