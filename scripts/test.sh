#!/usr/bin/env bash
# Sets up, builds with gcc and with clang (warnings as errors) and runs every test with both builds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"
for compiler in gcc clang; do
  build="$root/build-test-$compiler"
  if [ "$compiler" = gcc ]; then cxx=g++; else cxx=clang++; fi
  echo "== $compiler build" >&2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$jobs"
  echo "== $compiler tests" >&2
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
done
