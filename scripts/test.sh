#!/usr/bin/env bash
# Builds everything (plug-in, tests, benchmarks) in Release and runs every test.
# Window tests need an X server: without a display, the tests run under Xvfb.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CRUNDEL_BUILD_DIR:-$root/build}"
jobs="$(nproc)"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"

run=(ctest --test-dir "$build" --output-on-failure -j "$jobs")

if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 2560x1600x24" "${run[@]}"
else
    "${run[@]}"
fi
