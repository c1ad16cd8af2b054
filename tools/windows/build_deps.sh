#!/usr/bin/env bash
# Cross-builds, once, what the Windows package links, from Debian's source
# packages, into the cache folder (see common.sh). Components already in the
# cache are skipped.
#   tools/windows/build_deps.sh            every component, in order
#   tools/windows/build_deps.sh NAME...    only the components named
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

# In build order: a component comes after what it links.
components=(
  zlib icu sqlite flatbuffers curl libzip xlsxwriter ffmpeg
  qtbase qtsvg qtmultimedia qcoro qtkeychain
  freetype openjpeg poppler pdffonts
)

# The native compilers build ICU's own tools for the cross build.
vexo_need_packages g++-mingw-w64-x86-64-posix mingw-w64-tools cmake ninja-build pkg-config \
  dpkg-dev perl python3 gcc g++ make

wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=("${components[@]}")
for name in "${wanted[@]}"; do
  script=$here/deps/$name.sh
  if [ ! -f "$script" ]; then
    echo "No build script for $name ($script)" >&2
    exit 1
  fi
  # shellcheck source=/dev/null
  source "$script"
  vexo_component "$name" "vexo_build_$name"
done
vexo_log "the cache is complete: $VEXO_WIN_PREFIX"
