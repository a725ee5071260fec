#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-asan, which scripts/sanitize.sh shares) and runs each
# for a bounded time, starting from the seeds of fuzz/corpus/<target>/. Any crash, hang,
# leak or broken expectation fails the run; libFuzzer saves the input that caused it under
# build-asan/fuzz/artifacts/<target>/.
#
#     scripts/fuzz.sh               each target for 60 seconds
#     CRUNDEL_FUZZ_SECONDS=3600 scripts/fuzz.sh
#     scripts/fuzz.sh state         one target only (state, preset or text)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
seconds="${CRUNDEL_FUZZ_SECONDS:-60}"

# shellcheck source=sanitizer-env.sh
. "$root/scripts/sanitizer-env.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCRUNDEL_SANITIZERS="address;undefined" -DCRUNDEL_BUILD_FUZZERS=ON \
    -DCRUNDEL_BUILD_BENCHMARKS=OFF -DCRUNDEL_BUILD_TESTS=ON
cmake --build "$build" -j "$(nproc)" --target CrundelFuzzers

declare -A programs=([state]=CrundelStateFuzzer [preset]=CrundelPresetFuzzer [text]=CrundelParameterTextFuzzer)
names=("${@:-state preset text}")

failed=()

for name in ${names[*]}; do
    program="$build/fuzz/${programs[$name]}"
    corpus="$build/fuzz/corpus/$name"      # what the run finds; the seeds stay untouched
    artifacts="$build/fuzz/artifacts/$name"
    mkdir -p "$corpus" "$artifacts"

    echo "=== $name: ${seconds} s"
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$root/fuzz/corpus/$name" || failed+=("$name")
done

# Every target runs, so that one run shows every failing one.
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing failed: ${failed[*]} (inputs under $build/fuzz/artifacts/)" >&2
    exit 1
fi
