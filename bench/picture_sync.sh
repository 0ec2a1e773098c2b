#!/bin/bash
# The pictures against the sound, as a singer sees and hears them: the real
# player, under an X server, sings a karaoke video whose every frame shows
# its number as a colour and whose sound clicks on known frames, and an
# MP3+G song whose CD+G stream draws a block at the middle of the screen on
# each click, each block in the next colour. The sound goes to a null sink
# of a PulseAudio server of our own, whose monitor is recorded
# (bench/clicks_heard: when each click was heard); the player writes when
# the middle of its picture frame changed on the screen (SOBREL_TRACE_PIXEL).
# For every click: when its frame or block was first shown, less when it
# was heard. The goal: within one frame interval (video) or 1/75 s (CD+G).
#
#   bench/picture_sync.sh [build] [display]
#
# build defaults to build/, display to :97 (an X server with openbox is
# started there unless one answers). Needs pulseaudio, ffmpeg, python3,
# xdotool. RUNS (default 1) plays each song that many times; KEEP=1 keeps
# the songs, traces and recordings.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
display=${2:-:97}
runs=${RUNS:-1}
player=$build/src/app/sobrelmp3
tool=$build/tools/mpktool/mpktool
heard=$build/bench/clicks_heard
for f in "$player" "$tool" "$heard"; do
    [ -x "$f" ] || { echo "picture_sync: build $f first" >&2; exit 1; }
done
. "$here/bench/lib.sh"
bench_begin picture_sync
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# The songs, 12 s each, clicks on uneven frames from 4.5 s on (after the
# title page): the video's at 25 frames a second (before frame 256, the
# last whose number the colour tells), the CD+G's on packets (300 a
# second). The video's frame n is the colour r = 16 (n mod 16),
# g = 16 (n div 16), b = 128; the block k drawn by the CD+G stream is colour
# 2 + k mod 14 of its table.
src=$work/src
mkdir -p "$src"
python3 - "$work" <<'PY'
import json, math, struct, sys, wave
work = sys.argv[1]
rate = 48000
# Frames of the video with a click; packets of the CD+G with a click.
frames = [113, 124, 131, 146, 158, 167, 181, 199, 214, 233, 246]
packets = [1350 + 205 * k + (k * 37) % 90 for k in range(11)]
def clicks(times, path):
    n = rate * 12
    data = bytearray(n * 2)
    for t in times:
        at = round(t * rate)
        for i in range(144):  # 3 ms of 3 kHz
            v = int(20000 * math.sin(2 * math.pi * 3000 * i / rate))
            struct.pack_into("<h", data, 2 * (at + i), v)
    with wave.open(path, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(data))
clicks([f / 25 for f in frames], work + "/video_clicks.wav")
# A packet is drawn once it has come whole, at the end of its 1/300 s, as
# a disc player draws it.
clicks([(p + 1) / 300 for p in packets], work + "/cdg_clicks.wav")
def pkt(i, d):
    p = bytearray(24); p[0] = 9; p[1] = i
    p[4:4 + len(d)] = bytes(d)
    return bytes(p)
table = [0x000, 0xFFF, 0xF00, 0x0F0, 0x00F, 0xFF0, 0x0FF, 0xF0F, 0x840, 0x48F, 0x8F4, 0xF84, 0x4F8, 0x888, 0xF48, 0x8FF]
lo, hi = [], []
for c in table[:8]:
    lo += [(c >> 8 & 15) << 2 | (c >> 4 & 15) >> 2, ((c >> 4 & 15) & 3) << 4 | (c & 15)]
for c in table[8:]:
    hi += [(c >> 8 & 15) << 2 | (c >> 4 & 15) >> 2, ((c >> 4 & 15) & 3) << 4 | (c & 15)]
out = [bytes(24)] * (300 * 12)
out[0] = pkt(30, lo)
out[1] = pkt(31, hi)
out[2] = pkt(1, [0, 0])   # memory preset: colour 0
out[3] = pkt(2, [1])      # border: colour 1
for k, p in enumerate(packets):
    colour = 2 + k % 14
    # The four tiles around the middle of the 300 x 216 screen, drawn in
    # the packet of the click and the three after it; the one whose corner
    # is the middle first.
    for j, (row, col) in enumerate(((9, 25), (9, 24), (8, 25), (8, 24))):
        out[p + j] = pkt(6, [colour, colour, row, col] + [0x3F] * 12)
open(work + "/src/Sync - Blocks.cdg", "wb").write(b"".join(out))
colours = []
for k in range(len(packets)):
    c = table[2 + k % 14]
    colours.append("%02x%02x%02x" % ((c >> 8 & 15) * 17, (c >> 4 & 15) * 17, (c & 15) * 17))
json.dump({"frames": frames, "packets": packets, "colours": colours}, open(work + "/expect.json", "w"))
PY
ff -f lavfi -i "color=black:size=640x360:rate=25:duration=12,format=rgb24,geq=r='16*mod(N,16)':g='16*floor(N/16)':b=128" \
   -i "$work/video_clicks.wav" -c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p -g 50 \
   -c:a aac -b:a 128k -ac 2 -shortest "$src/Sync - Numbered Frames.mp4"
ff -i "$work/cdg_clicks.wav" -ac 2 -c:a libmp3lame -b:a 192k "$src/Sync - Blocks.mp3"

runtime=$work/runtime
bench_runtime "$runtime"
"$tool" import "$src" --into "$runtime/songs" --start 0700 >"$work/import.log" || { cat "$work/import.log"; exit 1; }
printf '.\\mpk\\\r\nsongs\\\r\n' >"$runtime/mpklist.txt"
number() { grep "\"kind\": \"$1\"" "$work/import.log" | sed 's/.*"number": "\([0-9]*\)".*/\1/'; }
cdg=$(number cdg) video=$(number video)

bench_x "$display"
bench_pulse sync:48000 || { echo "picture_sync: needs pulseaudio" >&2; exit 1; }
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# One song sung from its number, traced and heard; the middle of the
# picture frame (122 + 396 / 2, 17 + 290 / 2) is the point traced.
sing() {  # number label run
    local trace=$work/$2-$3.pixels clicks=$work/$2-$3.heard
    "$heard" 30 sync.monitor >"$clicks" &
    local rec=$!
    sleep 1.5  # the record stream's latency settles
    (cd "$runtime" && SOBREL_TRACE_PIXEL=320,162,$trace exec "$player") >"$work/player.log" 2>&1 &
    local pid=$!
    bench_play $pid "$1" "$work/player.log" || return 1
    sleep 13.5
    kill $pid
    wait $pid 2>/dev/null
    kill $rec
    wait $rec 2>/dev/null
    rm -f "$runtime/settings.conf"
}
for run in $(seq "$runs"); do
    sing "$video" video "$run"
    sing "$cdg" cdg "$run"
done

python3 - "$work" "$runs" <<'PY'
import json, statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
expect = json.load(open(work + "/expect.json"))
def trace(path):
    out = []
    for line in open(path):
        us, rgb = line.split()
        out.append((int(us) / 1000.0, int(rgb, 16)))
    return out
def heard(path):
    return [float(l) for l in open(path) if l.strip()]
def frame_of(rgb):
    r, g, b = rgb >> 16, rgb >> 8 & 255, rgb & 255
    if abs(b - 128) > 12:
        return None
    return round(r / 16) + 16 * round(g / 16)
failed = False
for label, limit in (("video", 40.0), ("cdg", 1000.0 / 75)):
    errors = []
    for run in range(1, runs + 1):
        shown = trace(f"{work}/{label}-{run}.pixels")
        clicks = heard(f"{work}/{label}-{run}.heard")
        want = expect["frames"] if label == "video" else expect["colours"]
        if len(clicks) != len(want):
            print(f"{label} run {run}: {len(clicks)} clicks heard of {len(want)}")
            failed = True
            continue
        at = 0
        for k, h in enumerate(clicks):
            if label == "video":
                hit = next((i for i in range(at, len(shown)) if (frame_of(shown[i][1]) or -1) >= want[k]), None)
            else:
                hit = next((i for i in range(at, len(shown)) if shown[i][1] == int(want[k], 16)), None)
            if hit is None:
                print(f"{label} run {run}: click {k} never shown")
                failed = True
                break
            at = hit
            errors.append(shown[hit][0] - h)
    if not errors:
        continue
    errors.sort()
    within = sum(abs(e) <= limit for e in errors)
    print(f"{label}: shown minus heard over {len(errors)} clicks: median {statistics.median(errors):+.1f} ms, "
          f"earliest {errors[0]:+.1f}, latest {errors[-1]:+.1f}; {within} of {len(errors)} within {limit:.1f} ms")
    print("  " + " ".join(f"{e:+.0f}" for e in errors))
    failed |= within != len(errors)
sys.exit(1 if failed else 0)
PY
