#!/usr/bin/env bash
# Sets up, builds and runs the intro: in a window where a display exists, otherwise as a headless
# recording (--keys auto) whose folder it prints. Extra arguments go to zuv-intro.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
program="${BUILD_DIR:-$root/build}/zuv-intro"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
out="$root/out/recording-$(date +%Y%m%d-%H%M%S)/"
"$program" --headless --keys auto --record "$out" "$@"
echo "recorded: $out (a PNG per retrace and audio.wav)"
