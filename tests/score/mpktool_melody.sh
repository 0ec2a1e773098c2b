#!/bin/sh
# An imported UltraStar song keeps its melody: mpktool info tells it, and
# mpktool score scores the pitch of a voice sung on its notes (and of one
# a semitone off lower).
#   mpktool_melody.sh MPKTOOL TONE.mp3
set -eu
mpktool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$2" "$work/tone.mp3"
printf '#TITLE:Tune\n#MP3:tone.mp3\n#BPM:150\n#GAP:200\n: 0 2 2 do\n: 2 2 4 re\n: 4 2 5 mi\n: 6 2 7 fa\n: 8 2 9 so\n: 10 2 7 la\n: 12 2 5 ti\n: 14 2 4 do\nE\n' > "$work/tune.txt"
"$mpktool" import "$work/tune.txt" --into "$work/out" >/dev/null
package="$work/out/ZZ_0001.mpk"
"$mpktool" info "$package" | tee "$work/info"
grep -q '^melody: 8 notes, MIDI 62 to 69, 200 ms to 1800 ms$' "$work/info"

python3 - "$work" <<'PY'
import math, struct, sys, wave
rate = 22050
notes = [(200 + 200 * k, 400 + 200 * k, p) for k, p in enumerate([62, 64, 65, 67, 69, 67, 65, 64])]
def write(name, shift):
    voice = [0.0] * (2 * rate)
    for start, end, midi in notes:
        f = 440.0 * 2 ** ((midi + shift - 69) / 12.0)
        a, b = start * rate // 1000, end * rate // 1000
        for i in range(a, b):
            env = min(1.0, (i - a) / 220.0, (b - i) / 220.0)
            voice[i] = 0.25 * env * math.sin(2 * math.pi * f * (i - a) / rate)
    with wave.open(sys.argv[1] + "/" + name, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in voice))
write("right.wav", 0)
write("sharp.wav", 1)
PY
right=$("$mpktool" score "$package" --voice "$work/right.wav")
sharp=$("$mpktool" score "$package" --voice "$work/sharp.wav")
echo "right: $right"
echo "a semitone sharp: $sharp"
python3 - "$right" "$sharp" <<'PY'
import json, sys
right, sharp = json.loads(sys.argv[1]), json.loads(sys.argv[2])
assert right["pitch"] is not None and right["pitch"] >= 80, right
assert sharp["pitch"] is not None and sharp["pitch"] < right["pitch"] - 30, (right, sharp)
PY
