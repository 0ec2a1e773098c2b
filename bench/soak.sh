#!/bin/bash
# An evening's soak: builds the soak program and plays an hour of song time
# (faster than real time) on the fake output, then the same through SDL's
# disk driver; each prints resident memory, descriptors, threads and
# temporary files at the start and every ten songs, and fails on growth.
#
#   bench/soak.sh [build-dir] [hours]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
hours=${2:-1}
cmake --build "$build" --target soak >/dev/null || exit 1
status=0
for output in fake sdl; do
    "$build/bench/soak" --hours "$hours" --output "$output" || status=1
done
exit $status
