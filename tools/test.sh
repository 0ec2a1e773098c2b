#!/usr/bin/env bash
# Sets up, builds and runs every test (headless: no display, dummy audio).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
cd "$root/build"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
ctest --output-on-failure -j"$(nproc)"
