#!/usr/bin/env bash
# Writes the ICU common data that the system's libicudata carries to $1.
set -euo pipefail
out=$1
lib=$(ls /usr/lib/*/libicudata.so.[0-9]* 2>/dev/null | sort -V | tail -n 1)
[ -n "$lib" ] || { echo "libicudata not found" >&2; exit 1; }
read -r addr size name < <(nm -D -S "$lib" | awk '$4 ~ /^icudt[0-9]+_dat$/ {print $1, $2, $4}')
[ -n "${name:-}" ] || { echo "no ICU data symbol in $lib" >&2; exit 1; }
# Turn the symbol's address into a file offset through its section.
read -r sec_addr sec_off < <(readelf -S -W "$lib" | awk '$2 == ".rodata" {print $4, $5}')
offset=$(( 0x$addr - 0x$sec_addr + 0x$sec_off ))
mkdir -p "$(dirname "$out")"
dd if="$lib" of="$out.tmp" iflag=skip_bytes,count_bytes skip="$offset" count=$((0x$size)) bs=1M status=none
mv "$out.tmp" "$out"
