#!/usr/bin/env bash
# Installs every Debian package the build, the data files, the tests and the hosts need (only the
# missing ones), through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang pkg-config  # compilers and the build
  libgtest-dev libbenchmark-dev                       # tests and benchmarks
  libpng-dev zlib1g-dev                               # PNG screenshots and recordings
  libopenmpt-dev                                      # the music driver's player
  libavformat-dev libavcodec-dev libavutil-dev        # video recording (MP4, WebM)
  libsdl2-dev                                         # the window host
  libx11-dev libxext-dev libx11-xcb-dev libxcb-shm0-dev  # its X11 shared-memory picture
  console-setup-linux                                 # the VGA console fonts of text mode
  xvfb xauth xdotool                                  # window tests without a display
  openmpt123 xmp ffmpeg                               # checking tunes, reading videos back
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}" >&2
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
