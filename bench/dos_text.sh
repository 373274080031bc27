#!/usr/bin/env bash
# What DOS's text looks like in mode 13h under DOSBox: our bench/dos_text.asm, assembled four ways
# (PLAIN, SCROLL, BREAK, DARK: see its head), each run in DOSBox under an Xvfb of its own, and
# DOSBox's own screenshot (Ctrl+F5: the 320x200 screen as an indexed PNG) taken once the program
# has returned to DOS. The PNGs land in OUT (default: dos-text/), named after the variant; the
# platform's BIOS teletype and return to DOS are modelled on them (docs/quirks.md).
# It is ours; nothing else is run in DOSBox.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/dosbox_rig.sh
. "$root/bench/dosbox_rig.sh"
out="$(realpath -m "${1:-dos-text}")"

install_missing "dos text" nasm dosbox xvfb xdotool

work="$(mktemp -d)"
xvfb=""
dosbox=""
cleanup() {
  if [ -n "$dosbox" ]; then kill "$dosbox" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$out" "$work/capture"

start_xvfb "dos text" 1024x768x24 "$work"

# DOSBox's VGA with the screenshots in our folder; HOME is ours, so that DOSBox neither reads nor
# writes the user's settings.
cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
captures=$work/capture
[render]
frameskip=0
scaler=none
[mixer]
nosound=true
CONF

for variant in PLAIN SCROLL BREAK DARK; do
  nasm -f bin -D"$variant" -o "$work/$variant.COM" "$root/bench/dos_text.asm"
  rm -f "$work/capture/"*
  HOME="$work" dosbox -conf "$work/dosbox.conf" -c "mount c $work" -c "c:" -c "$variant.COM" \
    >"$work/dosbox.log" 2>&1 &
  dosbox=$!
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --class dosbox 2>/dev/null | head -n 1 || true)"
    if [ -n "$window" ]; then break; fi
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "dos text: DOSBox opened no window" >&2
    tail -n 5 "$work/dosbox.log" >&2
    exit 1
  fi
  # The program runs in a moment; the prompt after it is what the screenshot is for.
  sleep 3
  xdotool key --window "$window" ctrl+F5
  shot=""
  for _ in $(seq 50); do
    shot="$(find "$work/capture" -name '*.png' | head -n 1)"
    if [ -n "$shot" ]; then break; fi
    sleep 0.1
  done
  sleep 0.5  # the file written out
  kill "$dosbox" 2>/dev/null || true
  wait "$dosbox" 2>/dev/null || true
  dosbox=""
  if [ -z "$shot" ]; then
    echo "dos text: DOSBox took no screenshot of $variant" >&2
    exit 1
  fi
  cp "$shot" "$out/$variant.png"
  echo "$out/$variant.png"
done
