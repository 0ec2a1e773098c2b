#!/bin/bash
# What songs of the other kinds cost: Play to first sound per kind (headless,
# bench/kinds_start.cpp), and the real player's CPU while it sings an MP3+G
# song, a MIDI karaoke song and a 1280 x 720 H.264 karaoke video, beside
# mpv --no-config --vo=x11 playing the same video on the same display in
# the same run. Screenshots of each are kept in $SHOTS (default /tmp).
#
#   bench/kinds_bench.sh [build] [display]
#
# build defaults to build/, display to :99. An X server is started on the
# display with openbox unless one answers there already. The sound goes to
# a private PulseAudio with a null sink when pulseaudio is installed, else
# to SDL's dummy driver (and mpv's null output). SECS (default 15) is the
# length of each CPU sample.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
display=${2:-:99}
secs=${SECS:-15}
shots=${SHOTS:-/tmp}
player=$build/src/app/sobrelmp3
tool=$build/tools/mpktool/mpktool
. "$here/bench/lib.sh"
bench_begin kinds_bench
hz=$(getconf CLK_TCK)
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# The songs: a minute each.
src=$work/src
mkdir -p "$src"
# CD+G: a screen of tiles drawn and redrawn all the time (a tile every
# fifth packet, a new screen every 10 s), as discs draw their words.
python3 - "$src/CDG Singers - Busy Screen.cdg" <<'PY'
import sys
def pkt(i, d):
    p = bytearray(24); p[0] = 9; p[1] = i
    p[4:4 + len(d)] = bytes(d)
    return bytes(p)
col = []
for c in (0x000, 0x00F, 0xFF0, 0xF00, 0x0F0, 0xFFF, 0x888, 0x0FF):
    r, g, b = c >> 8 & 15, c >> 4 & 15, c & 15
    col += [r << 2 | g >> 2, (g & 3) << 4 | b]
out = bytearray(pkt(30, col) + pkt(2, [3]))
for k in range(300 * 60):
    if k % 3000 == 0:
        out += pkt(1, [1 + (k // 3000) % 2, 0])
    elif k % 5 == 0:
        n = k // 5
        out += pkt(6, [1, 2 + n % 6, 1 + n // 48 % 16, n % 48] + [0x2A, 0x15] * 6)
    else:
        out += bytes(24)
open(sys.argv[1], "wb").write(out)
PY
ff -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=60" -ac 2 -c:a libmp3lame -b:a 192k "$src/CDG Singers - Busy Screen.mp3"
ff -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=60" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" \
   -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 -shortest "$src/Video Band - HD Song.mp4"
# MIDI karaoke: eight voices and drums playing sixteenths for a minute, and
# a syllable on every beat.
python3 - "$src/busy.kar" <<'PY'
import struct, sys
def var(n):
    out = [n & 0x7F]; n >>= 7
    while n: out.insert(0, 0x80 | (n & 0x7F)); n >>= 7
    return bytes(out)
def track(events):
    events.sort(key=lambda e: e[0])
    body, last = b"", 0
    for t, e in events:
        body += var(t - last) + e; last = t
    body += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body
def text(t): return b"\xff\x01" + var(len(t)) + t
tpq, beats = 480, 120
words = [(0, text(b"@KMIDI KARAOKE FILE")), (0, text(b"@TBusy Song")), (0, text(b"@TMIDI Band"))]
for b in range(8, beats):
    words.append((b * tpq, text((b"\\" if b % 16 == 8 else b"/" if b % 4 == 0 else b"") + b"la ")))
notes = []
for ch in range(8):
    notes.append((0, bytes([0xC0 | ch, ch * 8])))
    for s in range(beats * 4):
        t = s * tpq // 4
        key = 48 + ch * 3 + (s * 7 + ch) % 12
        notes += [(t, bytes([0x90 | ch, key, 80])), (t + tpq // 4 - 10, bytes([0x80 | ch, key, 0]))]
for s in range(beats * 2):
    t = s * tpq // 2
    notes += [(t, bytes([0x99, 36 + s % 8, 100])), (t + 60, bytes([0x89, 36 + s % 8, 0]))]
tempo = [(0, b"\xff\x51\x03" + (500000).to_bytes(3, "big"))]
open(sys.argv[1], "wb").write(b"MThd" + struct.pack(">IHHH", 6, 1, 3, tpq) + track(tempo) + track(words) + track(notes))
PY

runtime=$work/runtime
bench_runtime "$runtime"
"$tool" import "$src" --into "$runtime/songs" --start 0500 >"$work/import.log" || { cat "$work/import.log"; exit 1; }
printf '.\\mpk\\\r\nsongs\\\r\n' >"$runtime/mpklist.txt"
number() { grep "\"kind\": \"$1\"" "$work/import.log" | sed 's/.*"number": "\([0-9]*\)".*/\1/'; }
cdg=$(number cdg) video=$(number video) midi=$(number midi)

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/kinds_start" "$runtime" "$cdg=MP3+G" "$video=video" "$midi=MIDI" --runs 5

bench_x "$display"
ao=null
if bench_pulse bench:48000; then
    ao=pulse
    echo "sound: PulseAudio null sink"
else
    export SDL_AUDIODRIVER=dummy
    echo "sound: SDL dummy driver, mpv --ao=null"
fi

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
cpu() {
    local a b
    a=$(ticks "$1")
    sleep "$secs"
    b=$(ticks "$1")
    awk -v d=$((b - a)) -v hz="$hz" -v s="$secs" 'BEGIN {printf "%.1f", 100 * d / hz / s}'
}

# The player sings one song, reserved by its number; CPU from 2 s into it.
sing() {  # number label
    (cd "$runtime" && exec "$player") >"$work/player.log" 2>&1 &
    local pid=$!
    bench_play $pid "$1" "$work/player.log" || return 1
    sleep 3
    local used
    used=$(cpu $pid)
    import -window root "$shots/kinds_bench_$2.png" 2>/dev/null
    echo "CPU singing $2: $used % of one core"
    kill $pid
    wait $pid 2>/dev/null
    rm -f "$runtime/settings.conf"
}
# The player's own kind for comparison: the first demo package (an MP3
# with its lyrics) over the stills.
sing 0001 mpk
sing "$cdg" mp3g
sing "$midi" midi
sing "$video" video
mpv --no-config --vo=x11 --ao=$ao --really-quiet "$src/Video Band - HD Song.mp4" &
mpvpid=$!
sleep 3
echo "CPU mpv --no-config --vo=x11, same video: $(cpu $mpvpid) % of one core"
import -window root "$shots/kinds_bench_mpv.png" 2>/dev/null
kill $mpvpid
wait $mpvpid 2>/dev/null
