#!/usr/bin/env bash
# Regenerates the audio test fixtures: sine tones encoded by Debian's FFmpeg
# libraries (libmp3lame for layer III, FFmpeg's mp2 encoder for layer II),
# and two files that are not MPEG audio. Needs gcc and libavcodec-dev.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
gcc -O2 -o "$tmp/encode" make_fixtures.c $(pkg-config --cflags --libs libavcodec libavutil) -lm

# encoder rate channels seconds hz amplitude bitrate out
"$tmp/encode" libmp3lame 44100 1 1 440 0.5 64000 tone440_mono_1s.mp3
"$tmp/encode" libmp3lame 44100 1 4 440 0.5 32000 tone440_mono_4s.mp3
"$tmp/encode" mp2 22050 2 1 440 0.5 64000 tone440_stereo_22k_1s.mp2
# A stream that starts mono and turns stereo: one second of each.
"$tmp/encode" libmp3lame 44100 2 1 440 0.5 64000 "$tmp/stereo.mp3"
cat tone440_mono_1s.mp3 "$tmp/stereo.mp3" > mono_then_stereo.mp3

# Not MPEG audio: text, and bytes from a fixed pseudo-random sequence.
printf 'This is a text file with an .mp3 name; no MPEG audio frames here.\n%.0s' {1..40} > text_named.mp3
LC_ALL=C awk 'BEGIN { s = 12345; for (i = 0; i < 8192; ++i) { s = (s * 1103515245 + 12345) % 2147483648; printf "%c", int(s / 65536) % 256 } }' \
    > random_bytes.mp3

# Layer I has no encoder among Debian's tools; 84 frames of digital silence
# (MPEG-1 layer I, 32 kHz, 32 kbit/s, mono: header FF FF 18 C0, every
# subband allocated 0 bits, 48 bytes a frame) are 1.008 s that the decoder
# must accept and play.
: > silence_layer1_32k_1s.mp1
for i in $(seq 84); do
  printf '\xff\xff\x18\xc0' >> silence_layer1_32k_1s.mp1
  head -c 44 /dev/zero >> silence_layer1_32k_1s.mp1
done
