#!/bin/bash
# What the real player costs on a desktop: time to the mapped window, CPU per
# mode (idle, a song over the stills, the same song over the video), resident
# memory, and whether an OpenGL rasteriser, GTK or FFmpeg got loaded.
#
#   bench/player_bench.sh [player] [display]
#
# player defaults to build/src/app/sobrelmp3, display to :99. An X server is
# started on the display with openbox unless one answers there already. The
# sound goes to a private PulseAudio with a null sink when pulseaudio is
# installed (no hardware needed), else to SDL's dummy driver.
# SECS (default 10) is the length of each CPU sample; STARTS (default 5) the
# number of starts timed.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
player=$(realpath "${1:-$here/build/src/app/sobrelmp3}")
display=${2:-:99}
secs=${SECS:-10}
starts=${STARTS:-5}
runtime=$here/runtime
. "$here/bench/lib.sh"
bench_begin player_bench
hz=$(getconf CLK_TCK)

# The player keeps its settings (the background mode, the queue) in the
# working folder; every run starts as a new user's would, and the user's
# own settings come back afterwards.
settings=$runtime/settings.conf
[ -e "$settings" ] && mv "$settings" "$work/settings.conf.saved"

bench_at_exit() {
    rm -f "$settings"
    [ -e "$work/settings.conf.saved" ] && mv "$work/settings.conf.saved" "$settings"
}

bench_x "$display" 1024x768

if bench_pulse bench:44100; then
    sound="PulseAudio null sink"
else
    export SDL_AUDIODRIVER=dummy
    sound="SDL dummy driver"
fi

# Clock ticks of user and system time of the whole process (all threads).
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Prints the percentage of one core the process used over $secs seconds.
cpu() {
    local a b
    a=$(ticks "$1")
    sleep "$secs"
    b=$(ticks "$1")
    awk -v d=$((b - a)) -v hz="$hz" -v s="$secs" 'BEGIN {printf "%.1f", 100 * d / hz / s}'
}

loaded() {
    local what=""
    grep -q 'libLLVM\|libGLX\|libGL\.so\|libEGL\|_dri\.so' "/proc/$1/maps" && what+=" GL"
    grep -q 'libgtk-3' "/proc/$1/maps" && what+=" GTK"
    grep -q 'libavcodec' "/proc/$1/maps" && what+=" FFmpeg"
    echo "${what:- none}"
}

launch() {
    rm -f "$settings"
    (cd "$runtime" && exec "$player") >"$work/player.log" 2>&1 &
    pid=$!
}


# Start to mapped window, several times.
maps=()
for _ in $(seq "$starts"); do
    t0=$(now_ms)
    launch
    while [ -z "$(window_of $pid)" ]; do
        kill -0 $pid 2>/dev/null || { echo "player died:"; cat "$work/player.log"; exit 1; }
        sleep 0.002
    done
    maps+=($(( $(now_ms) - t0 )))
    kill $pid; wait $pid 2>/dev/null
done
sorted=$(printf '%s\n' "${maps[@]}" | sort -n | tr '\n' ' ')

launch
while [ -z "$(window_of $pid)" ]; do sleep 0.01; done
win=$(window_of $pid)
started_cpu_ms=$(( $(ticks $pid) * 1000 / hz ))
sleep 1
idle=$(cpu $pid)
idle_rss=$(rss_kb $pid)

xdotool windowactivate --sync "$win" 2>/dev/null
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool type --delay 50 0001
xdotool mousemove --window "$win" 299 576 click 1
sleep 2
still=$(cpu $pid)
still_rss=$(rss_kb $pid)
still_libs=$(loaded $pid)
import -window root "$work/still.png" 2>/dev/null && cp "$work/still.png" "${SHOTS:-/tmp}/player_bench_still.png" 2>/dev/null

xdotool mousemove --window "$win" 117 538 click 1
sleep 2
video=$(cpu $pid)
video_rss=$(rss_kb $pid)
video_libs=$(loaded $pid)
import -window root "$work/video.png" 2>/dev/null && cp "$work/video.png" "${SHOTS:-/tmp}/player_bench_video.png" 2>/dev/null

echo "player:            $player"
echo "sound:             $sound"
echo "start to mapped:   median $(printf '%s\n' "${maps[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') ms (${sorted% }), CPU by then ${started_cpu_ms} ms"
echo "CPU idle:          ${idle} % of one core, RSS $((idle_rss / 1024)) MB"
echo "CPU song + stills: ${still} % of one core, RSS $((still_rss / 1024)) MB, loaded:${still_libs}"
echo "CPU song + video:  ${video} % of one core, RSS $((video_rss / 1024)) MB, loaded:${video_libs}"
