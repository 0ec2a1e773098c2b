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
. "$here/bench/lib.sh"
bench_begin mic_latency
bench_pulse mon:48000 mic:48000 out:48000 || { echo "mic_latency: needs pulseaudio" >&2; exit 1; }
unset SOBREL_MIC_FILE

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
