#!/bin/sh
# Holds two folders of screenshots (tools/take_screenshots.sh) against each
# other and names every picture that differs, with its count of changed
# pixels, and every picture that stands in one folder only. Needs
# ImageMagick's compare.
#
#   tools/compare_screenshots.sh BEFORE AFTER [DIFF-DIR]
#
# With DIFF-DIR each differing picture's difference image is kept there.
set -eu
before=${1:?usage: compare_screenshots.sh BEFORE AFTER [DIFF-DIR]}
after=${2:?usage: compare_screenshots.sh BEFORE AFTER [DIFF-DIR]}
diffs=${3:-}
same=0
differ=0
(cd "$before" && find . -name '*.png' | sort) >/tmp/.shots-before.$$
(cd "$after" && find . -name '*.png' | sort) >/tmp/.shots-after.$$
comm -3 /tmp/.shots-before.$$ /tmp/.shots-after.$$ | sed 's/^\t/only after: /; t; s/^/only before: /'
for picture in $(comm -12 /tmp/.shots-before.$$ /tmp/.shots-after.$$); do
  target=/dev/null
  if [ -n "$diffs" ]; then
    target="$diffs/$(echo "$picture" | sed 's|^\./||; s|/|__|g')"
    mkdir -p "$diffs"
  fi
  # compare prints the count on stderr and exits 1 when the pictures differ,
  # 2 when they cannot be compared (different sizes).
  count=$(compare -metric AE "$before/$picture" "$after/$picture" "$target" 2>&1 >/dev/null) || true
  if [ "$count" = "0" ]; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    echo "differs: $picture ($count pixels)"
  fi
done
rm -f /tmp/.shots-before.$$ /tmp/.shots-after.$$
echo "$same the same, $differ differ"
[ $differ -eq 0 ]
