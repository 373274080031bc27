#!/usr/bin/env bash
# The browser's CPU for 30 s of the intro's page against an emulator's: js-dos 8 (its DOSBox
# backend, cycles=auto) running SPIN.COM, a retrace-paced mode-13h program, in the same headless
# Chromium and viewport (800x600); and the floor under the page: an empty page, one with an
# AudioContext alone, one with an AudioContext and a canvas of the page's size drawn at every
# browser frame, one whose canvas of that size only blinks a text cursor as the prompt does
# (floor.html); and the page waiting at its DOS prompt. js-dos comes from its npm package into build-web/bench/ for this
# comparison only; none of its files is ours.
# --engines: instead, the three engines side by side (Chromium, Firefox, WebKitGTK): in each, the
# floor (an AudioContext and the 60 Hz canvas), the page playing, and the headless golden run's time.
#   web/bench/compare.sh [SPIN.ASM] [--seconds N] [--by-process] [--engines]   (after scripts/web.sh --no-serve)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${WEB_BUILD_DIR:-$root/build-web}"
spin=""
seconds=30
by=()
engines=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
    --by-process) by=(--by-process); shift ;;
    --engines) engines=1; shift ;;
    *) spin="$1"; shift ;;
  esac
done
if [ -z "$spin" ]; then
  spin="$root/bench/spin.asm"
fi
if [ ! -f "$spin" ]; then
  echo "compare.sh: no $spin (give the path of spin.asm)" >&2
  exit 66
fi
if [ ! -f "$out/site/index.html" ]; then
  echo "compare.sh: build the site first (scripts/web.sh --no-serve)" >&2
  exit 66
fi
jsdos_version=8.4.1
bench="$out/bench"
if [ ! -f "$bench/npm/node_modules/js-dos/package.json" ] ||
   ! grep -q "\"version\": \"$jsdos_version\"" "$bench/npm/node_modules/js-dos/package.json"; then
  mkdir -p "$bench/npm"
  npm install --prefix "$bench/npm" --no-save --no-audit --no-fund "js-dos@$jsdos_version" >&2
fi
rm -rf "$bench/site"
mkdir -p "$bench/site"
cp -r "$bench/npm/node_modules/js-dos/dist" "$bench/site/js-dos"
cp "$root/web/bench/jsdos.html" "$root/web/bench/floor.html" "$bench/site/"
nasm -f bin -o "$bench/site/SPIN.COM" "$spin"

node "$root/web/serve.mjs" "$bench/site" --mount "/zuv/=$out/site" --port 0 >"$bench/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q 'http://' "$bench/server.log" 2>/dev/null && break
  sleep 0.1
done
url="$(grep -o 'http://[0-9.:]*/' "$bench/server.log")"

cpu() { node "$root/web/bench/cpu.mjs" --seconds "$seconds" "${by[@]}" "$@"; }
if [ "$engines" = 1 ]; then
  for engine in chromium firefox webkit; do
    cpu "${url}floor.html?audio=1&canvas=1" --engine "$engine" --start "click:#stage" \
      --label "the floor"
    cpu "${url}zuv/?seed=1" --engine "$engine" --start "click:#start" \
      --wait-for "zuv.state.width === 320 && zuv.state.retrace > 10" --label "the page playing"
    node "$root/web/bench/speed.mjs" "${url}zuv/" --engine "$engine" --runs 5 --seed 1996
  done
  exit 0
fi
cpu "data:text/html,<title>empty</title>" --label "empty page"
cpu "${url}floor.html?audio=1" --label "an AudioContext"
cpu "${url}floor.html?audio=1&canvas=1" --label "an AudioContext, a 60 Hz canvas"
cpu "${url}floor.html?blink=1" --label "a canvas blinking a cursor"
cpu "${url}jsdos.html" --wait-for "window.benchState.started" --settle 1 \
  --label "js-dos $jsdos_version, SPIN.COM"
cpu "${url}zuv/?seed=1" --wait-for "zuv.state.phase === 'ready' && zuv.state.width === 720" \
  --label "zuv-intro page at the prompt"
cpu "${url}zuv/?seed=1" --start "click:text=to start" --wait-for "zuv.state.retrace > 10" \
  --label "zuv-intro page playing"
