#!/usr/bin/env bash
# Builds zuv-intro and its data files into build/ (or $BUILD_DIR) with the given CMake options.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build"
