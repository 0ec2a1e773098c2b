#!/usr/bin/env bash
# Regenerates the fixtures of the FFmpeg input: the same signals in the
# containers and codecs of videos and other audio files, made by Debian's
# ffmpeg and python3 (the raw signals and a WAV of a format no decoder
# knows).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -y -bitexact "$@"; }

# A 440 Hz tone, as the MP3 fixtures.
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -ac 2 -c:a libvorbis -q:a 0 tone440_stereo_1s.ogg
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" -c:a aac -b:a 48k tone440_mono_48k_1s.m4a
# A counting signal: sample n of the mono 8 kHz stream is ((n * 7) % 16001) - 8000,
# so that every frame of a seek can be checked against a full decode.
python3 - "$tmp/count.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(b"".join(struct.pack("<h", (n * 7) % 16001 - 8000) for n in range(4 * 8000)))
PY
cp "$tmp/count.wav" count_mono_8k_4s.wav
ff -i "$tmp/count.wav" -c:a flac count_mono_8k_4s.flac
# Videos: a tiny picture with the tone, one whose sound starts half a second
# into its timeline, and one without sound.
ff -f lavfi -i "testsrc=size=64x48:rate=10:duration=2" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
   -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 32k -ac 1 -shortest video_tone_2s.mp4
ff -f lavfi -i "testsrc=size=64x48:rate=10:duration=2" -itsoffset 0.5 -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1.5" \
   -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libvorbis -q:a 0 -ac 1 video_late_sound.mkv
ff -f lavfi -i "testsrc=size=64x48:rate=10:duration=1" -c:v libx264 -preset ultrafast -pix_fmt yuv420p video_silent.mp4
# A WAV whose format tag (0x3344) names no codec.
python3 - <<'PY'
import struct
data = bytes(1600)
fmt = struct.pack("<HHIIHH", 0x3344, 1, 8000, 16000, 2, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
open("unknown_codec.wav", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
# A MIDI song of two tracks: the tempo map (60 beats a minute for the first
# quarter, then 120) and a note of a quarter and a half held across the
# change (1.5 s), with a drum hit; the song ends with the note.
python3 - <<'PY'
import struct
def var(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F)); n >>= 7
    return bytes(out)
def track(events):
    body = b"".join(var(d) + e for d, e in events)
    return b"MTrk" + struct.pack(">I", len(body)) + body
tempo = track([(0, b"\xff\x51\x03" + (1000000).to_bytes(3, "big")),
               (480, b"\xff\x51\x03" + (500000).to_bytes(3, "big")), (0, b"\xff\x2f\x00")])
notes = track([(0, b"\xc0\x00"), (0, b"\x90\x3c\x64"), (0, b"\x99\x24\x64"), (240, b"\x24\x00"),
               (720, b"\x80\x3c\x40"), (0, b"\xff\x2f\x00")])
open("two_tempos.mid", "wb").write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, 480) + tempo + notes)
PY
