# Shared settings and helpers of the Windows cross-build scripts; sourced by
# them, never run on its own.
#
# Everything built lands in one cache folder outside the work tree (reused by
# later runs): VEXO_WINDOWS_CACHE, by default ~/.cache/vexo-windows.
#   src/<package>/   unpacked Debian source packages (with Debian's patches)
#   build/<name>/    build trees
#   prefix/          what the package build links: bin/ (DLLs), lib/, include/,
#                    lib/cmake/ and lib/pkgconfig/
#   stamps/<name>    written once a component is installed in prefix/

VEXO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
VEXO_WIN_CACHE=${VEXO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vexo-windows}
VEXO_WIN_PREFIX=$VEXO_WIN_CACHE/prefix
VEXO_WIN_SRC=$VEXO_WIN_CACHE/src
VEXO_WIN_BUILD=$VEXO_WIN_CACHE/build
VEXO_WIN_STAMPS=$VEXO_WIN_CACHE/stamps
# The toolchain file that the cache's build trees name is a copy in the
# cache: a build tree keeps its toolchain file's path, and the checkout that
# configured it may be gone when another one builds on.
VEXO_WIN_TOOLCHAIN=$VEXO_WIN_CACHE/toolchain.cmake
VEXO_MINGW=x86_64-w64-mingw32
VEXO_JOBS=${VEXO_JOBS:-$(nproc)}

# Cross tools for scripts that are not CMake projects.
export CC_FOR_WINDOWS=$VEXO_MINGW-gcc-posix
export CXX_FOR_WINDOWS=$VEXO_MINGW-g++-posix
# pkg-config finds only what was built for Windows.
export PKG_CONFIG_LIBDIR=$VEXO_WIN_PREFIX/lib/pkgconfig:$VEXO_WIN_PREFIX/share/pkgconfig
export PKG_CONFIG_SYSROOT_DIR=

mkdir -p "$VEXO_WIN_SRC" "$VEXO_WIN_BUILD" "$VEXO_WIN_PREFIX" "$VEXO_WIN_STAMPS"
if ! cmp -s "$VEXO_ROOT/tools/windows/toolchain.cmake" "$VEXO_WIN_TOOLCHAIN"; then
  cp "$VEXO_ROOT/tools/windows/toolchain.cmake" "$VEXO_WIN_TOOLCHAIN.$$"
  mv -f "$VEXO_WIN_TOOLCHAIN.$$" "$VEXO_WIN_TOOLCHAIN"
fi
# shellcheck source=../apt_lock.sh
source "$VEXO_ROOT/tools/apt_lock.sh"

vexo_log() { printf '== %s\n' "$*" >&2; }

# Runs a command as root (directly when already root).
vexo_as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages named that are not installed yet.
vexo_need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  vexo_log "installing ${missing[*]}"
  vexo_wait_for_apt
  flock /tmp/vexo-apt.lock env DEBIAN_FRONTEND=noninteractive \
    sh -c "$( [ "$(id -u)" = 0 ] || echo sudo ) apt-get -o DPkg::Lock::Timeout=${VEXO_APT_LOCK_WAIT:-1200} install -y -q --no-install-recommends ${missing[*]}" >&2
}

# Makes Debian's source packages available: a deb-src entry beside each deb
# entry of the machine's own suites.
vexo_enable_deb_src() {
  # grep reads to the end: one that left early would end apt-cache with
  # SIGPIPE, which pipefail takes for a failure.
  if apt-cache showsrc zlib 2>/dev/null | grep '^Package:' >/dev/null; then return 0; fi
  vexo_log "adding deb-src entries for the machine's suites"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q '^Types:.*deb-src' "$f" && continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" |
      vexo_as_root tee "/etc/apt/sources.list.d/vexo-src-$(basename "$f")" >/dev/null
  done
  if [ -f /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      vexo_as_root tee /etc/apt/sources.list.d/vexo-src.list >/dev/null
  fi
  vexo_wait_for_apt
  flock /tmp/vexo-apt.lock sh -c "$( [ "$(id -u)" = 0 ] || echo sudo ) apt-get -o DPkg::Lock::Timeout=${VEXO_APT_LOCK_WAIT:-1200} update -q" >&2
}

# Prints the versions of Debian's source package <name> that apt knows,
# newest first (Debian's own version order).
vexo_source_versions() {
  local versions=() v i j t
  for v in $(apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u); do
    versions+=("$v")
  done
  for ((i = 1; i < ${#versions[@]}; i++)); do
    for ((j = i; j > 0; j--)); do
      dpkg --compare-versions "${versions[j]}" gt "${versions[j-1]}" || break
      t=${versions[j]}; versions[j]=${versions[j-1]}; versions[j-1]=$t
    done
  done
  printf '%s\n' "${versions[@]}"
}

# The version of the Debian source package whose files were fetched into
# folder $1, as its .dsc file tells it.
vexo_fetched_version() {
  local dsc
  dsc=$(find "$1" -mindepth 1 -maxdepth 1 -name '*.dsc' | head -n 1)
  [ -n "$dsc" ] && sed -n 's/^Version: *//p' "$dsc" | head -n 1
}

# Unpacks Debian's source package <name> (patches applied) under src/ once and
# prints its folder. The log names the version taken, also when the folder
# was unpacked by an earlier run.
vexo_debian_source() {
  local name=$1 dir=$VEXO_WIN_SRC/$1
  if [ ! -f "$dir/.unpacked" ]; then
    vexo_need_packages dpkg-dev
    vexo_enable_deb_src
    rm -rf "$dir" && mkdir -p "$dir"
    # Called inside $(...), where `set -e` does not reach: every failure is
    # returned by hand, and nothing is marked unpacked after one.
    # The newest version the sources list offers first. An archive that
    # cannot serve it (a mirror without the security suite's sources) is
    # answered with the next version down, named in the log.
    local versions=() version fetched= i
    mapfile -t versions < <(vexo_source_versions "$name")
    if [ ${#versions[@]} -eq 0 ] || [ -z "${versions[0]}" ]; then
      vexo_log "$name: the sources list offers no version of it"
      return 1
    fi
    for ((i = 0; i < ${#versions[@]}; i++)); do
      version=${versions[i]}
      if (cd "$dir" && flock /tmp/vexo-apt.lock apt-get source -q "$name=$version" >&2) &&
         [ -n "$(find "$dir" -mindepth 1 -maxdepth 1 -type d)" ]; then
        fetched=$(vexo_fetched_version "$dir")
        break
      fi
      if [ $((i + 1)) -lt ${#versions[@]} ]; then
        vexo_log "$name: the source of $version could not be fetched; trying ${versions[i + 1]}"
      else
        vexo_log "$name: the source of $version could not be fetched, and no other version is offered"
      fi
      rm -rf "$dir" && mkdir -p "$dir"
    done
    [ -n "$fetched" ] || return 1
    if [ "$fetched" = "${versions[0]}" ]; then
      vexo_log "$name: Debian source $fetched (the newest offered)"
    else
      vexo_log "$name: Debian source $fetched (the newest offered is ${versions[0]})"
    fi
    echo "$fetched" >"$dir/.unpacked"
  else
    vexo_log "$name: Debian source $(vexo_fetched_version "$dir"), unpacked before"
  fi
  # The unpacked tree is the one folder beside the downloaded files.
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# Builds component <name> with <function> unless its stamp exists. A
# component whose script defines vexo_check_<name> is built again when that
# check finds the cache short of what the script now installs (a cache made
# by an older script).
vexo_component() {
  local name=$1 fn=$2
  if [ -f "$VEXO_WIN_STAMPS/$name" ]; then
    if ! declare -F "vexo_check_$name" >/dev/null || "vexo_check_$name"; then
      vexo_log "$name: in the cache"
      return 0
    fi
    vexo_log "$name: the cache holds an older build; building again"
    rm -f "$VEXO_WIN_STAMPS/$name"
  fi
  vexo_log "$name: building"
  local start=$SECONDS
  "$fn"
  echo "built $(date -u +%FT%TZ) in $((SECONDS - start)) s" >"$VEXO_WIN_STAMPS/$name"
  vexo_log "$name: done in $((SECONDS - start)) s"
}

# Removes the CMake build tree $1 when it was configured for another source
# folder than $2 or with another toolchain file than the cache's: CMake
# refuses the one and keeps the other (a tree made by a checkout that is
# gone, or by an older script that named the checkout's toolchain file).
vexo_fresh_build_tree() {
  local build=$1 src=$2 cache=$1/CMakeCache.txt home toolchain
  [ -f "$cache" ] || return 0
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$cache")
  if [ -z "$home" ] || [ "$(cd "$home" 2>/dev/null && pwd -P)" != "$(cd "$src" && pwd -P)" ] ||
     [ "$toolchain" != "$VEXO_WIN_TOOLCHAIN" ]; then
    vexo_log "$build was configured for ${home:-another source} with ${toolchain:-another toolchain}: starting it afresh"
    rm -rf "$build"
  fi
}

# A CMake project configured for Windows against the cache and built.
vexo_cmake_build() {
  local src=$1 build=$2
  shift 2
  vexo_fresh_build_tree "$build" "$src"
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$VEXO_WIN_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$VEXO_WIN_PREFIX" \
    -DCMAKE_PREFIX_PATH="$VEXO_WIN_PREFIX" \
    "$@"
  cmake --build "$build" -j "$VEXO_JOBS"
}

# The same, installed into the cache's prefix.
vexo_cmake() {
  vexo_cmake_build "$@"
  cmake --install "$2"
}

# Starts a sound server of the run's own in folder $1, its log in file $2:
# a private PulseAudio with one null sink, 44.1 kHz stereo as a common sound
# card, whose streams the caller can see (pactl). Wine plays to it through
# winepulse. Exports PULSE_SERVER and PULSE_CLIENTCONFIG for it and sets
# VEXO_SOUND_SERVER_PID (the caller ends it); fails, with the server's log
# on standard error, when it did not start. No sound server, home or
# configuration of the user is touched.
vexo_private_sound_server() {
  local pulse=$1 log=$2
  mkdir -p "$pulse/run" "$pulse/home" "$pulse/state" "$pulse/config/pulse"
  chmod 700 "$pulse/run"
  echo "autospawn = no" >"$pulse/config/pulse/client.conf"
  HOME="$pulse/home" XDG_CONFIG_HOME="$pulse/config" XDG_RUNTIME_DIR="$pulse/run" \
    PULSE_RUNTIME_PATH="$pulse/run" PULSE_STATE_PATH="$pulse/state" \
    pulseaudio --daemonize=no --system=no --exit-idle-time=-1 -n --disallow-exit \
    --disable-shm=yes --use-pid-file=no --log-target="file:$log" \
    --load="module-null-sink sink_name=vexo_sink rate=44100 channels=2" \
    --load="module-native-protocol-unix socket=$pulse/run/native auth-anonymous=1" \
    </dev/null >/dev/null 2>&1 &
  VEXO_SOUND_SERVER_PID=$!
  export PULSE_SERVER="unix:$pulse/run/native" PULSE_CLIENTCONFIG="$pulse/config/pulse/client.conf"
  local _
  for _ in $(seq 1 200); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$VEXO_SOUND_SERVER_PID" 2>/dev/null || break
    # UNAVOIDABLE: the server's socket signals nothing when it is ready.
    sleep 0.1
  done
  pactl set-default-sink vexo_sink >/dev/null 2>&1 || { cat "$log" >&2; return 1; }
}
