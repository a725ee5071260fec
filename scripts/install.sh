#!/usr/bin/env bash
# Installs the build dependencies, builds Crundel3 in Release and installs Crundel3.vst3
# into ~/.vst3, where Linux hosts look for VST3 plug-ins.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CRUNDEL_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Crundel3_VST3 -j "$(nproc)"

bundle="$build/Crundel3_artefacts/Release/VST3/Crundel3.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Crundel3.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Crundel3.vst3"
