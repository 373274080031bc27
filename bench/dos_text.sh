#!/usr/bin/env bash
# What DOS's text looks like in mode 13h under DOSBox: our bench/dos_text.asm, assembled four ways
# (PLAIN, SCROLL, BREAK, DARK: see its head), each run in DOSBox under an Xvfb of its own, and
# DOSBox's own screenshot (Ctrl+F5: the 320x200 screen as an indexed PNG) taken once the program
# has returned to DOS. The PNGs land in OUT (default: dos-text/), named after the variant; the
# platform's BIOS teletype and return to DOS are modelled on them (docs/quirks.md).
# It is ours; nothing else is run in DOSBox.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-dos-text}")"

missing=()
for p in nasm dosbox xvfb xdotool; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "dos text: installing ${missing[*]}" >&2
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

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

# A display number of Xvfb's own choosing, so that other displays on the machine are left alone.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  if [ -s "$work/display" ]; then break; fi
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "dos text: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$(cat "$work/display")"
export DISPLAY
export SDL_AUDIODRIVER=dummy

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
