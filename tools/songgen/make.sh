#!/bin/sh
# Regenerates the three demo songs in runtime/mpk/ and the song list
# runtime/mpklist.txt. songgen.py synthesises each song and writes its
# lyrics from the same score; Debian's lame encodes the MP3s; mpktool packs
# songs 1 and 3 as packages the way the console saves them (GAS 1.1 lyrics).
# The outputs are committed: building and testing the program never needs
# lame.
#
#   tools/songgen/make.sh [WORK_DIR]
#
# WORK_DIR, if given, keeps the intermediate files (WAV, GAS, songs.json with
# every syllable's time). BUILD_DIR chooses the build directory for mpktool
# (default build-songs-demo).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-songs-demo}
runtime=$root/runtime

command -v lame >/dev/null || { echo "make.sh: needs lame (apt-get install lame)" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target mpktool -j2
mpktool=$build/tools/mpktool/mpktool

if [ $# -ge 1 ]; then
  work=$1
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
python3 "$here/songgen.py" "$work"

# Mono at 96 kbit/s keeps each song under a megabyte. No ID3 tag is written,
# and the LAME header lets the decoder drop the encoder's delay, so the
# music starts where the score says.
for n in 0001 0002 0003; do
  lame --quiet -m m -b 96 -q 2 "$work/ZZ_$n.wav" "$work/ZZ_$n.mp3"
done

mkdir -p "$runtime/mpk"
for n in 0001 0003; do
  "$mpktool" pack "$work/ZZ_$n.mp3" "$work/ZZ_$n.gas" "$runtime/mpk/ZZ_$n.mpk" >/dev/null
  # The package's lyrics part must be the 1.1 file songgen wrote, byte for byte.
  python3 - "$runtime/mpk/ZZ_$n.mpk" "$work/ZZ_$n.gas" "$work/ZZ_$n.mp3" <<'EOF'
import struct, sys
pkg, gas, mp3 = (open(p, "rb").read() for p in sys.argv[1:])
l1, l2 = struct.unpack_from("<II", pkg)
if pkg[8:8 + l1] != gas or pkg[8 + l1:8 + l1 + l2] != mp3 or len(pkg) != 8 + l1 + l2:
    sys.exit("make.sh: %s does not hold the song's lyrics and MP3 unchanged" % sys.argv[1])
EOF
done
cp "$work/ZZ_0002.mp3" "$work/ZZ_0002.gas" "$runtime/mpk/"
printf '.\\mpk\\\r\n' >"$runtime/mpklist.txt"
echo "make.sh: wrote $runtime/mpk and $runtime/mpklist.txt"
