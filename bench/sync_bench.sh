#!/bin/bash
# The lyrics against the sound: plays a click track through the engine into
# a PulseAudio null sink of our own (no hardware, no desktop session), once
# through the PulseAudio driver and once through the SDL fallback driver
# (SDL's own pulseaudio backend), and prints for each click the reported
# position minus the sound heard, then the mean and the worst.
#
#   bench/sync_bench.sh [build-dir]
#
# Needs pulseaudio, python3 and lame (to encode the clicks).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
probe=$build/bench/sync_probe
[ -x "$probe" ] || { echo "sync_bench: build $probe first" >&2; exit 1; }
command -v lame >/dev/null || { echo "sync_bench: needs lame (apt-get install lame)" >&2; exit 1; }
. "$here/bench/lib.sh"
bench_begin sync_bench
bench_pulse sync:44100 || { echo "sync_bench: needs pulseaudio" >&2; exit 1; }

# Clicks (3 ms of 3 kHz) at uneven spacing over 20 s, mono 44.1 kHz.
python3 - "$work/clicks.wav" <<'PY'
import math, struct, sys, wave
rate = 44100
frames = bytearray(rate * 20 * 2)
t, i = 0.5, 0
while t < 19.5:
    start = int(t * rate)
    for k in range(int(0.003 * rate)):
        struct.pack_into('<h', frames, 2 * (start + k), int(20000 * math.sin(2 * math.pi * 3000 * k / rate)))
    t += 0.45 + 0.1 * (i % 4)
    i += 1
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
PY
lame --quiet -b 128 "$work/clicks.wav" "$work/clicks.mp3"

for driver in ${DRIVERS:-pulse sdl}; do
    echo "== driver $driver"
    if [ "$driver" = sdl ]; then
        SOBREL_AUDIO_OUTPUT=sdl SDL_AUDIODRIVER=pulseaudio "$probe" "$work/clicks.mp3" 
    else
        env -u SDL_AUDIODRIVER SOBREL_AUDIO_OUTPUT=pulse "$probe" "$work/clicks.mp3" 
    fi
done
