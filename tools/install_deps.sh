#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vexo need,
# when any is missing. Run as root on Debian 12. When another program holds
# the package manager (a fresh machine's own upgrades at boot), it waits for
# it, up to VEXO_APT_LOCK_WAIT seconds (default 1200), and says so.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/apt_lock.sh"

packages=(
  # build
  cmake ninja-build g++ pkg-config binutils clang-format
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-pdf-dev qt6-svg-dev libpoppler-qt6-dev
  libpoppler-private-dev fonts-urw-base35
  qcoro-qt6-dev qtkeychain-qt6-dev libxlsxwriter-dev libzip-dev libcpp-httplib-dev
  libssl-dev libcurl4-openssl-dev zlib1g-dev libflatbuffers-dev flatbuffers-compiler
  libsqlite3-dev libicu-dev icu-devtools libgl-dev ca-certificates
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  # run and test
  xvfb xauth x11-utils imagemagick openssl dbus dbus-x11 gnome-keyring xdg-utils poppler-utils
  libqt6svg6 qt6-qpa-plugins python3-fonttools python3-openpyxl
  # audio notes: a private sound server for the recorder tests, ffprobe to check the files
  pulseaudio pulseaudio-utils ffmpeg
  # the Windows host program
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
vexo_wait_for_apt
# A lock taken again after the wait (between the two steps, say) is waited
# for by apt itself, within the same bound.
lock_timeout=(-o "DPkg::Lock::Timeout=${VEXO_APT_LOCK_WAIT:-1200}")
apt-get "${lock_timeout[@]}" update -qq
apt-get "${lock_timeout[@]}" install -y -qq "${missing[@]}" >/dev/null
