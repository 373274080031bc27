#!/usr/bin/env bash
# Installs every Debian package the build, the data files, the tests and the hosts need (only the
# missing ones), through sudo when not root. --web: also what the web build and its tests need;
# --release: also what scripts/release.sh needs to make and check a release (with --web's).
set -euo pipefail
web=0
release=0
for arg in "$@"; do
  case "$arg" in
    --web) web=1 ;;
    --release) web=1; release=1 ;;
    *) echo "setup.sh: unknown option $arg (--web, --release)" >&2; exit 64 ;;
  esac
done

packages=(
  build-essential cmake ninja-build clang pkg-config  # compilers and the build
  libgtest-dev libbenchmark-dev                       # tests and benchmarks
  libpng-dev zlib1g-dev                               # PNGs (zlib writes them, libpng reads them in tests)
  libopenmpt-dev                                      # the music driver's player
  libavformat-dev libavcodec-dev libavutil-dev        # video recording (MP4, WebM)
  libsdl2-dev                                         # the window host
  libx11-dev libxext-dev libx11-xcb-dev libxcb-shm0-dev  # its X11 shared-memory picture
  console-setup-linux                                 # the VGA console fonts of text mode
  xvfb xauth xdotool                                  # window tests without a display
  openmpt123 xmp ffmpeg                               # checking tunes, reading videos back
)
if [ "$web" = 1 ]; then
  packages+=(
    emscripten dpkg-dev  # the WebAssembly build, and unpacking Debian's sources for it
    nodejs               # its tools, the test driver and the local web server
    chromium             # the page's tests, headless
    firefox-esr          # and in Firefox (puppeteer-core over WebDriver BiDi)
    webkit2gtk-driver    # and in WebKitGTK (WebKitWebDriver and MiniBrowser, under Xvfb)
    gstreamer1.0-pulseaudio  # WebKitGTK's sound through PulseAudio
    pulseaudio pulseaudio-utils  # a sound server with a null sink for the browsers under test
    nasm                 # the emulator comparison's DOS program
  )
  # Some nodejs builds bring their own npm and conflict with Debian's.
  command -v npm >/dev/null || packages+=(npm)
fi
if [ "$release" = 1 ]; then
  packages+=(
    dpkg-dev                              # dpkg-shlibdeps and dpkg-buildflags for the package
    lintian desktop-file-utils appstream mandoc  # the ecosystem's own checks of what is released
    diffoscope-minimal                    # what differs where two builds of one commit differ
  )
fi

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
