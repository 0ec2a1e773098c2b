#!/bin/sh
# Regenerates the skin, the background pictures, the icon, the cursor and
# the looping video in runtime/. Every picture is drawn by skingen from
# code; the video's frames are drawn the same way and encoded as Motion
# JPEG (every frame a key frame, so any frame can be fetched on its own)
# with Debian's ffmpeg. The outputs are committed: building and testing the
# program never needs ffmpeg.
#
#   tools/skingen/make.sh [PREVIEW_DIR]
#
# PREVIEW_DIR, if given, receives pictures for looking at the whole skin.
# BUILD_DIR chooses the build directory (default build-skin).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-skin}
runtime=$root/runtime

command -v ffmpeg >/dev/null || { echo "make.sh: needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target skingen -j2

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
if [ $# -ge 1 ]; then
  "$build/tools/skingen/skingen" "$runtime" --frames "$frames" --preview "$1"
else
  "$build/tools/skingen/skingen" "$runtime" --frames "$frames"
fi

# 90 frames of 396 x 290: three seconds at the console's 30 frames a second.
# bitexact keeps the encoder's version out of the file, so reruns match.
mkdir -p "$runtime/video/video"
ffmpeg -v error -y -framerate 30 -i "$frames/frame%03d.bmp" \
  -c:v mjpeg -q:v 8 -pix_fmt yuvj420p \
  -fflags +bitexact -flags:v +bitexact -map_metadata -1 \
  "$runtime/video/video/1.avi"
echo "make.sh: wrote $runtime"
