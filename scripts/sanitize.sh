#!/usr/bin/env bash
# Builds the core and host-level tests with clang, once with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan, which also holds the fuzzers of fuzz/) and once
# with ThreadSanitizer (build-tsan), and runs both suites under each. Any sanitizer report
# fails the run. Window tests need an X server: without a display, they run under Xvfb.
#
#     scripts/sanitize.sh            both builds
#     scripts/sanitize.sh asan       only AddressSanitizer + UndefinedBehaviorSanitizer
#     scripts/sanitize.sh tsan       only ThreadSanitizer
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
which="${1:-all}"

# shellcheck source=sanitizer-env.sh
. "$root/scripts/sanitizer-env.sh"

# Only what the suites need: the shared code, the VST3 bundle the host tests load, the
# test programs of tests/ (and, in the ASan build, the fuzzers). No benchmarks.
build_and_test() {
    local build="$1"; shift
    local sanitizers="$1"; shift
    local targets=(Crundel3_VST3 CrundelTests CrundelHostTests CrundelScalarKernelTests "$@")

    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCRUNDEL_SANITIZERS="$sanitizers" \
        -DCRUNDEL_BUILD_FUZZERS="$([ $# -gt 0 ] && echo ON || echo OFF)" \
        -DCRUNDEL_BUILD_BENCHMARKS=OFF -DCRUNDEL_BUILD_TESTS=ON
    cmake --build "$build" -j "$jobs" --target "${targets[@]}"

    # Only the tests folder: it holds the core and the host-level suites, and no test of a
    # target that was not built.
    local run=(ctest --test-dir "$build/tests" --output-on-failure -j "$jobs")

    if [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 2560x1600x24" "${run[@]}"
    else
        "${run[@]}"
    fi
}

if [ "$which" = all ] || [ "$which" = asan ]; then
    echo "=== AddressSanitizer + UndefinedBehaviorSanitizer"
    build_and_test "$root/build-asan" "address;undefined" CrundelFuzzers
fi

if [ "$which" = all ] || [ "$which" = tsan ]; then
    echo "=== ThreadSanitizer"
    build_and_test "$root/build-tsan" "thread"
fi
