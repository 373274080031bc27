#!/usr/bin/env bash
# The emulator comparison: 30 s of zuv-intro in a 640x400 window against 30 s of our spin.asm in
# DOSBox at the same window size, side by side under one Xvfb, and the CPU time of each.
# spin.asm stands for what a user would do instead of running the port: run a retrace-paced VGA
# intro in an emulator. It is ours (bench/spin.asm); nothing else is run in DOSBox.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/dosbox_rig.sh
. "$root/bench/dosbox_rig.sh"
build="${BUILD_DIR:-$root/build-bench}"
seconds=30

# Debian's nasm, dosbox and Xvfb, besides what the project needs to build.
"$root/scripts/setup.sh"
install_missing "emulator comparison" nasm dosbox xvfb time

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUV_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
program="$build/zuv-intro"

work="$(mktemp -d)"
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

nasm -f bin -o "$work/SPIN.COM" "$root/bench/spin.asm"
# DOSBox's defaults, written out so that a user's own dosbox.conf changes nothing: a window of
# twice 320x200 (the normal2x scaler), every frame drawn, the cycles it chooses itself, sound on.
cat >"$work/dosbox.conf" <<'CONF'
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
[render]
frameskip=0
aspect=false
scaler=normal2x
[cpu]
core=auto
cycles=auto
[mixer]
nosound=false
rate=44100
CONF

start_xvfb "emulator comparison" 1280x1024x24 "$work"

# Both at once, as a user's desktop would run either: 2103 retraces are 30 s at 70.086 Hz; spin.asm
# counts 2100 frames. HOME is ours, so that DOSBox neither reads nor writes the user's settings.
limit=$((seconds * 4))
timeout --preserve-status "$limit" /usr/bin/time -f '%U %S %e' -o "$work/zuv.time" \
  "$program" --seed 1 --max-retraces 2103 --exit --scale 2 --aspect square \
  >"$work/zuv.log" 2>&1 &
zuv=$!
HOME="$work" timeout --preserve-status "$limit" /usr/bin/time -f '%U %S %e' -o "$work/dosbox.time" \
  dosbox -conf "$work/dosbox.conf" -c "mount c $work" -c "c:" -c "spin.com" -c "exit" \
  >"$work/dosbox.log" 2>&1 &
dosbox=$!
zuv_status=0
wait "$zuv" || zuv_status=$?
dosbox_status=0
wait "$dosbox" || dosbox_status=$?
# zuv-intro ends at --max-retraces with status 124; DOSBox with 0.
if [ "$zuv_status" -ne 124 ] || [ "$dosbox_status" -ne 0 ]; then
  echo "emulator comparison: a side failed (zuv-intro $zuv_status, dosbox $dosbox_status)" >&2
  tail -n 5 "$work/zuv.log" "$work/dosbox.log" >&2
  exit 1
fi

# time's last line holds the figures (a line before it tells a status other than 0).
tail -n 1 "$work/zuv.time" >"$work/zuv.cpu"
tail -n 1 "$work/dosbox.time" >"$work/dosbox.cpu"
report() {  # label, figures
  awk -v l="$1" '{ printf "%-10s %5.2f s CPU (%.2f user, %.2f sys) for %.1f s\n", l, $1 + $2, $1, $2, $3 }' "$2"
}
report zuv-intro "$work/zuv.cpu"
report DOSBox "$work/dosbox.cpu"
paste "$work/zuv.cpu" "$work/dosbox.cpu" |
  awk '{ z = $1 + $2; d = $4 + $5; if (z > 0) printf "zuv-intro takes 1/%.1f of DOSBox'\''s CPU\n", d / z }'
