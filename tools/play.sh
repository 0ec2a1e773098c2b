#!/usr/bin/env bash
# Sets up, builds and starts the karaoke player in its runtime folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
cd "$root/runtime"
exec "$root/build/src/app/sobrelmp3"
