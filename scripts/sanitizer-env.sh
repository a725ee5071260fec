# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: makes every sanitizer report fatal,
# checks for leaks, and names the reports' functions and lines. The suppression files of
# tests/sanitizers/ hold the few reports that lie outside our code, each with its reason.
suppressions="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/sanitizers"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:check_initialization_order=1:strict_init_order=1:print_suppressions=0"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:print_summary=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp:print_suppressions=0"

if command -v llvm-symbolizer > /dev/null; then
    export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"
    export TSAN_SYMBOLIZER_PATH="$ASAN_SYMBOLIZER_PATH"
fi
