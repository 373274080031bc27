#!/usr/bin/env bash
# Builds the libFuzzer fuzzers with clang and runs each for SECONDS (default 60) on a seed corpus made
# by tools/mkdata. Findings (crash-*, leak-*, timeout-*) land in out/fuzz/NAME/. Every library is
# built with coverage and the sanitizers too, so that the fuzzers see and check the code they drive.
# Usage: scripts/fuzz.sh [SECONDS] [NAME...]   (names: picture font path driver tune)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
names=("$@")
if [ ${#names[@]} -eq 0 ]; then names=(picture font path driver tune); fi
"$root/scripts/setup.sh"
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZUV_FUZZERS=ON \
  -DZUV_TESTS=OFF -DZUV_BENCHMARKS=OFF -DZUV_WINDOW=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZUV_SANITIZE=fuzzer-no-link,address,undefined -DZUV_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build"
corpus="$build/corpus"
"$build/mkdata" --corpus "$root/data" "$corpus"
for name in "${names[@]}"; do
  out="$root/out/fuzz/$name"
  mkdir -p "$out/corpus"
  cp -n "$corpus/$name"/* "$out/corpus/" 2>/dev/null || true
  echo "== $name for ${seconds}s" >&2
  (cd "$out" && "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 corpus 2>&1 | tail -n 12)
done
