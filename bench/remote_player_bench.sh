#!/bin/bash
# The web remote against the real player while a song plays: the player runs
# under an X server with its remote on (loopback, any free port) over 10 000
# songs, a 100-second song with lyrics playing; the join address is read
# from a screenshot with zbarimg, then build/bench/remote_load puts simulated
# phones on it. Prints the console thread's and the whole player's CPU
# before and during the load, and where the lyric wipe stood against the
# clock: for every new position the idle step handed the lyrics
# (SOBREL_TRACE_WIPE), the monotonic time minus the position, against the
# earliest of the positions that follow within a second. What the console adds (a
# report handled late) shows as lateness; the sound slipping behind the
# clock (a dropout on a busy machine) moves every later position alike and
# is told apart. The engine reports every 10 ms.
#
#   bench/remote_player_bench.sh [build-dir] [display]
#
# PHONES (50; 0 for a control run without phones), LOAD (seconds, 60),
# BACKGROUND (still or video). Needs Xvfb,
# openbox, xdotool, ImageMagick's import, zbarimg, ffmpeg and python3; the
# sound goes to a private PulseAudio null sink when pulseaudio is installed
# (else SDL's dummy driver). The player and remote_load are built first.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
display=${2:-:99}
phones=${PHONES:-50}
load=${LOAD:-60}
background=${BACKGROUND:-still}
player=$build/src/app/sobrelmp3
mpktool=$build/tools/mpktool/mpktool
loader=$build/bench/remote_load
for p in "$player" "$mpktool" "$loader"; do
    [ -x "$p" ] || { echo "remote_player_bench: build $p first" >&2; exit 1; }
done
. "$here/bench/lib.sh"
bench_begin remote_player_bench
hz=$(getconf CLK_TCK)
now() { python3 -c 'import time; print(f"{time.monotonic():.3f}")'; }
# CPU ticks of the player's main thread (the console's) and of the whole process.
ticks() { awk '{print $14 + $15}' "/proc/$1/task/$1/stat" "/proc/$1/stat" | paste -sd' '; }

echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# The songs: 0004 a 100-second tone with a line of lyrics every 3 s, made by
# mpktool from an LRC file; 0000 and 0005 to 9999 short packages with titles
# of their own; 0001 to 0003 the demo songs.
bench_runtime "$work/run"
mkdir -p "$work/run/songs" "$work/run/temp" "$work/xdg"
chmod 700 "$work/xdg"
ffmpeg -v error -f lavfi -i "sine=frequency=330:duration=100" -ac 2 -b:a 128k "$work/long.mp3"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=0.3" -b:a 32k "$work/tiny.mp3"
python3 - "$work/long.lrc" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write("[ti:부하 시험]\n[ar:벤치]\n")
    for i in range(32):
        f.write(f"[{(2 + 3 * i) // 60:02d}:{(2 + 3 * i) % 60:02d}.00]아리랑 아리랑 아라리요 {i}\n")
PY
"$mpktool" import "$work/long.lrc" --audio "$work/long.mp3" --into "$work/run/songs" --start 4 >/dev/null ||
    { echo "remote_player_bench: the long song could not be made" >&2; exit 1; }
python3 - "$work/tiny.mp3" "$work/run/songs" <<'PY'
import random, struct, sys
mp3 = open(sys.argv[1], "rb").read()
syllables = "사랑아리이별노래하늘바다꽃밤길너나우리봄비눈물빛"
singers = ["이문세", "조용필", "아이유", "김광석", "이선희", "윤수일", "장윤정", "Queen", "ABBA"]
rng = random.Random(7)
REST = 0x80000000
for n in [0] + list(range(5, 10000)):
    title = " ".join("".join(rng.choice(syllables) for _ in range(rng.randint(1, 3))) for _ in range(rng.randint(1, 3)))
    lines = [f"#{n:04d}", "", title, "", "", rng.choice(singers), "", "", "", "가나다"]
    timing = [REST | 100, 150, 200, 250]
    gas = b"GAS 1.1\0" + struct.pack("<idii", 0, 1.0, len(lines), 4 * len(timing))
    gas += b"".join(l.encode("cp949") + b"\0" for l in lines) + b"".join(struct.pack("<I", t) for t in timing)
    with open(f"{sys.argv[2]}/ZZ_{n:04d}.mpk", "wb") as f:
        f.write(struct.pack("<II", len(gas), len(mp3)) + gas + mp3)
PY
printf '.\\mpk\\\r\nsongs\\\r\n' >"$work/run/mpklist.txt"
printf 'remote = on\nremote.bind = 127.0.0.1\nremote.port = 0\nremote.pin = 4321\nbackground = %s\nqueue = 0004\n' \
    "$background" >"$work/run/settings.conf"

bench_x "$display"
if bench_pulse bench:44100; then
    echo "== sound: PulseAudio null sink"
else
    export SDL_AUDIODRIVER=dummy
    echo "== sound: SDL dummy driver"
fi

(cd "$work/run" && XDG_RUNTIME_DIR=$work/xdg SOBREL_TRACE_WIPE=$work/wipe.txt exec "$player") >"$work/player.log" 2>&1 &
pid=$!
started+=($pid)
win=
for _ in $(seq 200); do
    win=$(xdotool search --name "Sobrel Mp3" 2>/dev/null | head -1)
    [ -n "$win" ] && break
    sleep 0.05
done
[ -n "$win" ] || { echo "remote_player_bench: no window" >&2; cat "$work/player.log" >&2; exit 1; }
sleep 4  # the phones' book of 10 000 songs is read meanwhile
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 299)) $((Y + 576)) click 1  # 시작: the reservation 0004
sleep 3
import -window root "$work/console.png"
url=$(zbarimg --raw -q "$work/console.png" 2>/dev/null | head -1)
echo "== the QR code reads: $url"
case "$url" in http://127.0.0.1:*/\?k=*) ;; *) echo "remote_player_bench: no join address" >&2; exit 1 ;; esac

quiet=10
t0=$(now); c0=$(ticks $pid)
sleep "$quiet"
t1=$(now); c1=$(ticks $pid)
if [ "$phones" -gt 0 ]; then
    "$loader" --url "$url" "$phones" "$load" >"$work/load.txt" 2>&1
    loadStatus=$?
else
    # The control: the same time with no phone at all.
    echo "no phones: $load s of the song alone" >"$work/load.txt"
    sleep "$load"
    loadStatus=0
fi
t2=$(now); c2=$(ticks $pid)
sleep 3
# The power button ends the player as a singer would, so the trace is written out.
xdotool mousemove $((X + 38)) $((Y + 536)) click 1
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
cat "$work/load.txt"
python3 - "$work/wipe.txt" "$t0" "$t1" "$t2" "$hz" $c0 $c1 $c2 <<'PY'
import sys
path, t0, t1, t2, hz = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
(m0, p0), (m1, p1), (m2, p2) = [(int(a), int(b)) for a, b in zip(sys.argv[6::2], sys.argv[7::2])]
print(f"console thread CPU: quiet {100 * (m1 - m0) / hz / (t1 - t0):.1f} %, under load {100 * (m2 - m1) / hz / (t2 - t1):.1f} % of one core")
print(f"whole player CPU:   quiet {100 * (p1 - p0) / hz / (t1 - t0):.1f} %, under load {100 * (p2 - p1) / hz / (t2 - t1):.1f} % of one core")
seen, last = [], None
for line in open(path):
    fields = line.split()
    if len(fields) != 2:
        continue  # a line cut short
    us, pos = fields
    if pos != last:
        seen.append((int(us) / 1e6, int(pos)))
        last = pos
def part(a, b):
    return [(t, t * 1000 - pos) for t, pos in seen if a <= t < b]
quiet, loaded = part(t0, t1), part(t1, t2)
if not quiet or not loaded:
    print("no wipe positions in the windows"); sys.exit(1)
# A position handed on time is the earliest against the clock of those that
# follow it within a second: a report handled late stands above the ones
# after it, while the sound slipping behind the clock (a dropout on a busy
# machine) lifts every later one alike and is no lateness of the console.
def lateness(xs):
    out = []
    for i, (t, o) in enumerate(xs):
        best = o
        for j in range(i + 1, len(xs)):
            if xs[j][0] > t + 1.0:
                break
            best = min(best, xs[j][1])
        out.append(o - best)
    return sorted(out)
for name, xs in (("quiet", quiet), ("under load", loaded)):
    late = lateness(xs)
    q = lambda p: late[min(len(late) - 1, int(p * len(late)))]
    steps = [b[0] - a[0] for a, b in zip(xs, xs[1:])]
    slip = (xs[-1][1] - xs[0][1])
    print(f"wipe {name:10s}: {len(xs)} positions, {len(xs) / (xs[-1][0] - xs[0][0]):.0f} a second; "
          f"lateness ms p50 {q(0.5):.1f} p99 {q(0.99):.1f} max {late[-1]:.1f}; "
          f"longest step {1000 * max(steps):.0f} ms; the sound slipped {slip:+.0f} ms behind the clock")
PY
exit $loadStatus
