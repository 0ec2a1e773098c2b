# What the bench scripts share, sourced by them (bash): a scratch folder
# removed at exit with every helper they started, an X server with openbox,
# a PulseAudio server of their own with null sinks (no hardware, no desktop
# session), the player's window, and a runtime folder for songs.
#
#   . "$(dirname "$0")/lib.sh"
#   bench_begin NAME          work=/tmp/NAME.XXXXXX, started=(), cleanup at exit
#   bench_x DISPLAY [SIZE]    exports DISPLAY; starts Xvfb and openbox unless one answers
#   bench_pulse SINK:RATE...  exports PULSE_SERVER; the first sink is the default;
#                             false when pulseaudio is not installed
#   window_of PID             the visible window of a process, if any
#   bench_play PID NUMBER LOG once the player's window is up, keys the song's
#                             number and presses play; false when the player
#                             died first (LOG, its output, is shown)
#   bench_runtime DIR         a runtime folder with the shipped skin, videos and songs
#
# A script may define bench_at_exit, run before the folder goes. KEEP=1
# keeps the folder (its name is printed).

bench_begin() {
    work=$(mktemp -d "/tmp/$1.XXXXXX")
    started=()
    trap bench_cleanup EXIT
}

bench_cleanup() {
    for p in "${started[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    if declare -F bench_at_exit >/dev/null; then bench_at_exit; fi
    if [ -n "${KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}

bench_x() {
    export DISPLAY=$1
    xdpyinfo >/dev/null 2>&1 && return 0
    Xvfb "$DISPLAY" -screen 0 "${2:-1280x1024}x24" -nolisten tcp >/dev/null 2>&1 &
    started+=($!)
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
    openbox >/dev/null 2>&1 &
    started+=($!)
    sleep 0.5
}

bench_pulse() {
    command -v pulseaudio >/dev/null || return 1
    local modules=() sink
    for sink in "$@"; do modules+=(-L "module-null-sink sink_name=${sink%%:*} rate=${sink##*:}"); done
    mkdir -p "$work/pulse"
    PULSE_RUNTIME_PATH=$work/pulse PULSE_STATE_PATH=$work/pulse \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no "${modules[@]}" \
        -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" >"$work/pulse.log" 2>&1 &
    started+=($!)
    export PULSE_SERVER=unix:$work/pulse/native
    for _ in $(seq 100); do [ -S "$work/pulse/native" ] && break; sleep 0.05; done
    pactl set-default-sink "${1%%:*}"
    unset SDL_AUDIODRIVER
}

window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1; }

bench_play() {
    while [ -z "$(window_of "$1")" ]; do
        kill -0 "$1" 2>/dev/null || { echo "player died:"; cat "$3"; return 1; }
        sleep 0.02
    done
    local win
    win=$(window_of "$1")
    xdotool windowactivate --sync "$win" 2>/dev/null
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool type --delay 50 "$2"
    xdotool mousemove --window "$win" 299 576 click 1
}

bench_runtime() {
    local here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    mkdir -p "$1"
    ln -s "$here/runtime/data" "$1/data"
    ln -s "$here/runtime/video" "$1/video"
    ln -s "$here/runtime/mpk" "$1/mpk"
}
