#!/usr/bin/env bash
# The Windows cache outlives the checkouts that fill it: a component's build
# tree configured from one checkout is built on from another after the first
# is gone, and a check program's tree made by another checkout is started
# afresh. cmake is a stand-in as strict as CMake about a tree: it refuses a
# tree configured for another source folder, and one whose toolchain file
# (kept in the tree, as CMakeSystem.cmake includes it) no longer exists.
#   test_windows_build_tree.sh SOURCE_DIR
set -u
root=${1:?usage: $0 SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/bin"
cat >"$work/bin/cmake" <<'EOF'
#!/bin/bash
# configure: cmake -S SRC -B BUILD ... -DCMAKE_TOOLCHAIN_FILE=FILE ...
if [ "$1" = -S ]; then
  src=$2 build=$4 toolchain=
  for a in "$@"; do case $a in -DCMAKE_TOOLCHAIN_FILE=*) toolchain=${a#*=} ;; esac; done
  cache=$build/CMakeCache.txt
  if [ -f "$cache" ]; then
    home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
    [ "$home" = "$src" ] || { echo "CMake Error: The source \"$src\" does not match the source \"$home\" used to generate cache." >&2; exit 1; }
    kept=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:FILEPATH=//p' "$cache")
    [ -f "$kept" ] || { echo "CMake Error: include could not find requested file: $kept" >&2; exit 1; }
  else
    [ -f "$toolchain" ] || { echo "CMake Error: no toolchain file $toolchain" >&2; exit 1; }
    mkdir -p "$build"
    printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\nCMAKE_TOOLCHAIN_FILE:FILEPATH=%s\n' "$src" "$toolchain" >"$cache"
  fi
  echo configured >>"$build/configured"
fi
exit 0
EOF
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH" VEXO_WINDOWS_CACHE=$work/cache

# Two checkouts of the scripts, as two clones are.
checkout() {
  mkdir -p "$work/$1/tools" && cp -r "$root/tools/windows" "$work/$1/tools/" &&
    cp "$root/tools/apt_lock.sh" "$work/$1/tools/"
}
checkout first
checkout second
mkdir -p "$work/cache/src/component"

# run CHECKOUT FUNCTION ARGS...: a helper of the checkout's common.sh.
run() {
  local from=$1
  shift
  bash -c 'set -e; source "$1/tools/windows/common.sh"; shift; "$@"' _ "$work/$from" "$@" \
    >"$work/log" 2>&1
}

# A component configured from the first checkout, which then goes; the
# second builds on its tree.
run first vexo_cmake "$work/cache/src/component" "$work/cache/build/component" ||
  fail "first checkout: $(cat "$work/log")"
rm -rf "$work/first"
run second vexo_cmake "$work/cache/src/component" "$work/cache/build/component" ||
  fail "after the first checkout went: $(cat "$work/log")"

# A tree of a check program (its source in the checkout) made by the first
# checkout, and one that an older script configured with a checkout's
# toolchain file: each is started afresh and configured.
checkout first
run first vexo_cmake_build "$work/first/tools/windows/check_pdf_render" "$work/cache/build/check" ||
  fail "check program, first: $(cat "$work/log")"
run second vexo_cmake_build "$work/second/tools/windows/check_pdf_render" "$work/cache/build/check" ||
  fail "check program, second: $(cat "$work/log")"
grep -q "starting it afresh" "$work/log" || fail "the check's tree was not started afresh: $(cat "$work/log")"
mkdir -p "$work/cache/build/older"
printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\nCMAKE_TOOLCHAIN_FILE:FILEPATH=%s\n' \
  "$work/cache/src/component" "$work/gone/tools/windows/toolchain.cmake" \
  >"$work/cache/build/older/CMakeCache.txt"
run second vexo_cmake "$work/cache/src/component" "$work/cache/build/older" ||
  fail "a tree with a gone checkout's toolchain file: $(cat "$work/log")"

# A tree of this checkout and this cache is built on, not configured anew.
run second vexo_cmake "$work/cache/src/component" "$work/cache/build/component" ||
  fail "again: $(cat "$work/log")"
grep -q "afresh" "$work/log" && fail "a tree of the same source was started afresh: $(cat "$work/log")"
[ "$(wc -l <"$work/cache/build/component/configured")" -eq 3 ] ||
  fail "the component's tree was not kept: configured $(wc -l <"$work/cache/build/component/configured") times"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "build tree checks passed"
