#!/usr/bin/env bash
# Sets up, builds and runs the intro: in a window where a display exists; otherwise headless on the
# automatic keys, recording one video of the whole intro into out/, whose name it prints.
#   --pngs    (first) records a PNG per retrace and audio.wav into a folder of out/ instead,
#             headless, display or not
# Other arguments go to zuv-intro; a --record among them records there instead of out/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
pngs=0
if [ "${1:-}" = --pngs ]; then
  pngs=1
  shift
fi
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
program="${BUILD_DIR:-$root/build}/zuv-intro"
if [ "$pngs" = 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
for arg in "$@"; do
  if [ "$arg" = --record ]; then
    exec "$program" --headless --keys auto "$@"
  fi
done
stamp="$(date +%Y%m%d-%H%M%S)"
if [ "$pngs" = 1 ]; then
  out="$root/out/recording-$stamp/"
  what="a PNG per retrace and audio.wav"
else
  out="$root/out/intro-$stamp.mp4"
  what="H.264 and AAC, 1600x1200"
fi
mkdir -p "$root/out"
echo "run.sh: recording the intro headless (--keys auto) into $out" >&2
status=0
"$program" --headless --keys auto --record "$out" "$@" || status=$?
# A run cut short by --max-retraces (124) completes its recording; --help and the like record
# nothing.
if { [ "$status" = 0 ] || [ "$status" = 124 ]; } && [ -e "$out" ]; then
  echo "recorded: $out ($what)"
fi
exit "$status"
