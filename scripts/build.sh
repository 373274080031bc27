#!/usr/bin/env bash
# Builds the program, its data files and its video module into build/ (or $BUILD_DIR) with the given
# CMake options; nothing else (`cmake --build build` makes the rest: the tests, the benchmarks, the
# manual page and the icons).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
# The program's target depends on the data files and the video module.
cmake --build "$build" --target zuv-intro
