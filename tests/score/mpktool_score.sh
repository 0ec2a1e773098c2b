#!/bin/sh
# mpktool score on the first demo song: tones sung on every syllable's
# colouring interval score high, silence scores nothing, a missing voice
# file is an error.
#   mpktool_score.sh MPKTOOL SONG.mpk
set -eu
mpktool=$1
song=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$mpktool" split "$song" "$work" >/dev/null
"$mpktool" gas "$work/song.gas" >"$work/gas.json"
python3 - "$work/gas.json" "$work" <<'PY'
import json, math, struct, sys, wave
gas = json.load(open(sys.argv[1]))
rate = 22050
times = [(e["playerTime"], e["rest"]) for e in gas["timing"]]
end = times[-1][0] + 2000
voice = [0.0] * (end * rate // 1000)
prev = None
for t, rest in times:
    # The timeline colours a syllable from the entry before to this one.
    if prev is not None and not rest:
        for i in range(prev * rate // 1000, t * rate // 1000):
            voice[i] = 0.3 * math.sin(2 * math.pi * 196.0 * i / rate)
    prev = t
def write(name, samples):
    with wave.open(sys.argv[2] + "/" + name, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))
write("tones.wav", voice)
write("silence.wav", [0.0] * len(voice))
PY
out=$("$mpktool" score "$song" --voice "$work/tones.wav")
echo "tones: $out"
echo "$out" | python3 -c 'import json,sys; r=json.load(sys.stdin); sys.exit(0 if r["score"] >= 90 and r["pitch"] is None and r["sung"] >= r["syllables"] - 2 else 1)'
out=$("$mpktool" score "$song" --voice "$work/silence.wav")
echo "silence: $out"
echo "$out" | grep -q '^{"score": null, "rhythm": null, "pitch": null, "syllables": [0-9]*, "sung": 0}$'
if "$mpktool" score "$song" --voice "$work/none.wav" 2>"$work/err"; then exit 1; fi
grep -q "none.wav" "$work/err"
