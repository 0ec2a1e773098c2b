#!/bin/bash
# The microphone's own path on a PulseAudio server of our own (no hardware,
# no desktop session): a null sink "mic" whose monitor is the microphone, a
# null sink "mon" (the default) that the monitor plays on, and "out" for the
# song. Prints the delay from the microphone to the speaker for 20 clicks
# (onset to onset, median), then sings a steady tone for SOAK seconds (600
# by default) while the engine plays a demo song, and counts the dropouts of
# the monitored voice; last, the probe's processor time with the song alone
# and with the microphone monitored and analysed (CPU seconds each, 60).
#
#   bench/mic_latency.sh [build-dir]          SOAK=60 for a shorter run
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
probe=$build/bench/mic_probe
mpktool=$build/tools/mpktool/mpktool
[ -x "$probe" ] && [ -x "$mpktool" ] || { echo "mic_latency: build mic_probe and mpktool in $build first" >&2; exit 1; }
work=$(mktemp -d /tmp/mic_latency.XXXXXX)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/pulse"
PULSE_RUNTIME_PATH=$work/pulse PULSE_STATE_PATH=$work/pulse \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-null-sink sink_name=mic rate=48000" \
    -L "module-null-sink sink_name=out rate=48000" \
    -L "module-null-sink sink_name=mon rate=48000" \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" >"$work/pulse.log" 2>&1 &
server=$!
export PULSE_SERVER=unix:$work/pulse/native
for _ in $(seq 100); do [ -S "$work/pulse/native" ] && break; sleep 0.05; done
pactl set-default-sink mon
unset SDL_AUDIODRIVER SOBREL_MIC_FILE

echo "== latency"
SOBREL_AUDIO_OUTPUT=pulse SOBREL_MIC_INPUT=pulse "$probe" latency
"$mpktool" split "$here/runtime/mpk/ZZ_0001.mpk" "$work" >/dev/null
echo "== ${SOAK:-600} s with the song playing"
status=0
SOBREL_AUDIO_OUTPUT=pulse SOBREL_MIC_INPUT=pulse "$probe" soak "${SOAK:-600}" "$work/song.mp3" || status=1
echo "== ${CPU:-60} s of the song alone and of the song with the microphone, for the processor time"
SOBREL_AUDIO_OUTPUT=pulse "$probe" song "${CPU:-60}" "$work/song.mp3"
SOBREL_AUDIO_OUTPUT=pulse SOBREL_MIC_INPUT=pulse "$probe" soak "${CPU:-60}" "$work/song.mp3" | grep processor
exit $status
