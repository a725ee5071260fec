#!/usr/bin/env bash
# Installs what building and testing Crundel3 needs on Debian 12, from Debian's packages.
# patch applies the framework corrections in cmake/patches at configure time; libxtst6 lets
# the window tests click as a user does; clang, its sanitizer and libFuzzer runtimes and llvm
# (whose symbolizer names the lines of a report) are for scripts/sanitize.sh and
# scripts/fuzz.sh; linux-perf is for profiling the benchmarks.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

packages=(
    build-essential cmake pkg-config patch
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev
    libsoxr-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth libx11-dev libxtst6
    clang libclang-rt-14-dev llvm
    linux-perf
)

$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${packages[@]}"
