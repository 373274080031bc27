#!/usr/bin/env bash
# Whole-process figures and the Google Benchmark programs, on an optimised build (build-bench/).
# Prints: headless --keys auto without recording, with PNGs (a first recording and one over it) and
# with an MP4 against the machine time it covers, the flash check of the run and of its PNGs, start
# to first frame, peak resident memory, and instructions per scene frame (callgrind, when valgrind
# is installed).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUV_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
program="$build/zuv-intro"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Machine time a --keys auto run covers: its last trace event's retrace number over 70.086 Hz.
"$program" --headless --seed 1 --keys auto --trace "$work/trace.jsonl" >/dev/null
machine_s=$(tail -n 1 "$work/trace.jsonl" | sed -E 's/.*"retrace":([0-9]+).*/\1/' | awk '{printf "%.2f", $1 / 70.086}')

measure() {  # label, command...
  local label="$1"
  shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
  read -r wall rss <"$work/time"
  awk -v l="$label" -v w="$wall" -v m="$machine_s" -v r="$rss" \
    'BEGIN { printf "%-34s %7.3f s wall  %7.1fx machine time  peak %5.1f MB\n", l, w, (w > 0 ? m / w : 0), r / 1024 }'
}
echo "machine time covered by --keys auto: $machine_s s"
measure "headless --keys auto" "$program" --headless --seed 1 --keys auto
measure "headless --keys auto --record" "$program" --headless --seed 1 --keys auto --record "$work/rec/"
measure "the same into that folder again" "$program" --headless --seed 1 --keys auto --record "$work/rec/"
measure "flashcheck of that run" "$build/flashcheck"
measure "flashcheck of its PNG folder" "$build/flashcheck" --frames "$work/rec/"
measure "headless --keys auto --record .mp4" "$program" --headless --seed 1 --keys auto --record "$work/rec.mp4"
start=$(date +%s%N)
"$program" --headless --seed 1 --max-retraces 1 >/dev/null 2>&1 || true
end=$(date +%s%N)
echo "start to first frame (a whole run ending at retrace 1): $(( (end - start) / 1000000 )) ms"

if command -v valgrind >/dev/null; then
  instructions() {  # scene, frames
    valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$build/bench/frame_cost" "$1" "$2" \
      >/dev/null 2>&1
    grep -E '^(summary|totals):' "$work/cg" | head -n 1 | awk '{print $2}'
  }
  for scene in 1 2; do
    a=$(instructions "$scene" 1000)
    b=$(instructions "$scene" 3000)
    echo "scene $scene: $(( (b - a) / 2000 )) instructions per frame (callgrind, no sound)"
  done
fi
"$build/bench/zuv_bench" --benchmark_min_time=0.2
