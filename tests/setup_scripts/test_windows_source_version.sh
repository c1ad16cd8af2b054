#!/usr/bin/env bash
# The Windows cross build takes each Debian source package at the newest
# version the sources list offers, or the next one down when the archive
# cannot serve it, and its log names the version it took (from the fetched
# .dsc), the one it tries next, and the version of a folder unpacked by an
# earlier run. apt-cache, apt-get and dpkg-query are stand-ins.
#   test_windows_source_version.sh SOURCE_DIR
set -u
root=${1:?usage: $0 SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
printf 'install ok installed'
EOF
# showsrc: every version of $work/offered (the deb-src check asks for zlib).
cat >"$work/bin/apt-cache" <<EOF
#!/bin/sh
[ "\$2" = zlib ] && { echo "Package: zlib"; exit 0; }
while read -r v; do printf 'Package: %s\nVersion: %s\n\n' "\$2" "\$v"; done <"$work/offered"
EOF
# source NAME=VERSION: served when VERSION is listed in $work/served, as the
# version written beside it (the one the archive really hands over).
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
[ "\$1" = source ] || exit 0
want=\${3#*=}; name=\${3%%=*}
given=\$(awk -v v="\$want" '\$1 == v { print \$2 }' "$work/served")
[ -n "\$given" ] || { echo "E: Failed to fetch \$name \$want: 404 Not Found" >&2; exit 100; }
mkdir -p "\$name-1.0" && printf 'Source: %s\nVersion: %s\n' "\$name" "\$given" >"\${name}_\$given.dsc"
EOF
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH"

# case NAME OFFERED SERVED STATUS EXPECTED...: OFFERED the versions listed
# (any order), SERVED "asked=given ..." pairs; the log must hold each
# EXPECTED line and no "older one" without a version.
case_() {
  local name=$1 offered=$2 served=$3 want_status=$4
  shift 4
  export VEXO_WINDOWS_CACHE=$work/cache-$name
  tr ' ' '\n' <<<"$offered" >"$work/offered"
  tr ' =' '\n ' <<<"$served" >"$work/served"
  local folder status
  folder=$(bash -c 'source "$1/tools/windows/common.sh" && vexo_debian_source voicepkg' _ "$root" \
    2>"$work/log")
  status=$?
  [ $status -eq "$want_status" ] || fail "$name: ended with $status: $(cat "$work/log")"
  local line
  for line in "$@"; do
    grep -qxF "== $line" "$work/log" || fail "$name: no line \"$line\" in: $(cat "$work/log")"
  done
  grep -q "an older one" "$work/log" && fail "$name: a version left unnamed: $(cat "$work/log")"
  if [ "$want_status" -eq 0 ]; then
    [ "$folder" = "$VEXO_WINDOWS_CACHE/src/voicepkg/voicepkg-1.0" ] || fail "$name: folder \"$folder\""
  fi
}

case_ newest "1.2-1 1.2-1+deb12u1" "1.2-1+deb12u1=1.2-1+deb12u1 1.2-1=1.2-1" 0 \
  "voicepkg: Debian source 1.2-1+deb12u1 (the newest offered)"
case_ next-down "1.2-1 1.2-1+deb12u2 1.2-1+deb12u1" "1.2-1+deb12u1=1.2-1+deb12u1" 0 \
  "voicepkg: the source of 1.2-1+deb12u2 could not be fetched; trying 1.2-1+deb12u1" \
  "voicepkg: Debian source 1.2-1+deb12u1 (the newest offered is 1.2-1+deb12u2)"
# The archive hands over another version than the one asked for: the log
# names what was taken.
case_ handed-other "1:2.0-1 1:1.9-3" "1:1.9-3=1:2.0-1" 0 \
  "voicepkg: the source of 1:2.0-1 could not be fetched; trying 1:1.9-3" \
  "voicepkg: Debian source 1:2.0-1 (the newest offered)"
case_ none-served "1.2-1 1.2-2" "" 1 \
  "voicepkg: the source of 1.2-2 could not be fetched; trying 1.2-1" \
  "voicepkg: the source of 1.2-1 could not be fetched, and no other version is offered"
case_ none-offered "" "" 1 "voicepkg: the sources list offers no version of it"

# A later run reuses the unpacked folder and still names its version.
export VEXO_WINDOWS_CACHE=$work/cache-next-down
echo "9.9-9" >"$work/offered"
: >"$work/served"
folder=$(bash -c 'source "$1/tools/windows/common.sh" && vexo_debian_source voicepkg' _ "$root" 2>"$work/log")
[ "$folder" = "$VEXO_WINDOWS_CACHE/src/voicepkg/voicepkg-1.0" ] || fail "again: folder \"$folder\""
grep -qxF "== voicepkg: Debian source 1.2-1+deb12u1, unpacked before" "$work/log" ||
  fail "again: the version is not named: $(cat "$work/log")"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "source version checks passed"
