#!/bin/sh
# Regenerates runtime/data/fanfare.wav, the fanfare played after the score.
# The output is committed: building and testing the program never runs this.
#
#   tools/fanfaregen/make.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target fanfaregen -j2
"$build/tools/fanfaregen/fanfaregen" "$root/runtime/data/fanfare.wav"
echo "make.sh: wrote $root/runtime/data/fanfare.wav"
