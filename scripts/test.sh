#!/usr/bin/env bash
# Sets up, then builds and runs every test: with gcc and with clang, again under AddressSanitizer +
# UndefinedBehaviorSanitizer, and the player and host thread tests under ThreadSanitizer; every build
# treats warnings as errors (a plain build of the project does not). Then the web build and its
# tests in headless Chromium (scripts/web.sh --test, which sets up what it needs). Last, a release made
# and checked with the ecosystem's tools (scripts/release.sh --check).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"

run_build() {  # name, ctest filter (empty: all), cmake options...
  local name="$1" filter="$2"
  shift 2
  local build="$root/build-test-$name"
  echo "== $name: build" >&2
  cmake -S "$root" -B "$build" -G Ninja -DZUV_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
  echo "== $name: tests" >&2
  if [ -n "$filter" ]; then
    ctest --test-dir "$build" --output-on-failure -j "$jobs" -R "$filter"
  else
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
  fi
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

run_build gcc "" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_build clang "" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_build asan "" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZUV_SANITIZE=address,undefined -DZUV_BENCHMARKS=OFF
run_build tsan "Player|Thread|Window|Audio" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUV_SANITIZE=thread -DZUV_BENCHMARKS=OFF

echo "== web: build and tests" >&2
WEB_JOBS="$jobs" "$root/scripts/web.sh" --test

echo "== release: the artefacts in dist/ and their checks" >&2
RELEASE_JOBS="$jobs" "$root/scripts/release.sh" --check
