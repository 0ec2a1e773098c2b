#!/bin/sh
# mpktool with songs of the other kinds: a folder of an MP3+G song (named
# "Artist - Title"), a KAR song and a video is imported under free numbers
# as it is, each with its title beside it, and again only what is new; the
# book lists each with its kind; info, lyrics and frame read them. Songs
# whose files carry tags are named by the tags.
# Usage: mpktool_kinds.sh MPKTOOL TESTDATA SCRATCH
set -u
tool=$1 data=$2 dir=$3/mpktool_kinds_$$
rm -rf "$dir" && mkdir -p "$dir/src" || exit 1
trap 'rm -rf "$dir"' EXIT
# CD+G: a colour table, a blue screen and a yellow tile, then 2 s of nothing.
python3 - "$dir/src/Folk Singers - Arirang.cdg" <<'PY' || exit 1
import sys
def pkt(i, d):
    p = bytearray(24); p[0] = 9; p[1] = i
    p[4:4 + len(d)] = bytes(d)
    return bytes(p)
col = []
for c in (0x000, 0x00F, 0xFF0, 0xF00, 0, 0, 0, 0):
    r, g, b = c >> 8 & 15, c >> 4 & 15, c & 15
    col += [r << 2 | g >> 2, (g & 3) << 4 | b]
s = pkt(30, col) + pkt(1, [1, 0]) + pkt(2, [3]) + pkt(6, [1, 2, 5, 10] + [0x3F] * 12)
open(sys.argv[1], "wb").write(s + bytes(24 * 600))
PY
cp "$data/audio/tone440_mono_1s.mp3" "$dir/src/Folk Singers - Arirang.mp3"
cp "$data/audio/video_tone_2s.mp4" "$dir/src/Moon.mp4"
# A KAR song: "@T" title and artist, three syllables on a melody.
python3 - "$dir/src/song.kar" <<'PY' || exit 1
import struct, sys
def var(n):
    out = [n & 0x7F]; n >>= 7
    while n: out.insert(0, 0x80 | (n & 0x7F)); n >>= 7
    return bytes(out)
def track(events):
    body = b"".join(var(d) + e for d, e in events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body
def text(t): return b"\xff\x01" + var(len(t)) + t
words = track([(0, text(b"@KMIDI KARAOKE FILE")), (0, text(b"@TSpring")), (0, text(b"@TSingers")),
               (480, text(b"\\Hel")), (240, text(b"lo ")), (240, text(b"spring"))])
tune = track([(480, b"\x90\x3c\x64"), (200, b"\x80\x3c\x00"), (40, b"\x90\x3e\x64"), (200, b"\x80\x3e\x00"),
              (40, b"\x90\x40\x64"), (200, b"\x80\x40\x00")])
open(sys.argv[1], "wb").write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, 480) + words + tune)
PY
out=$("$tool" import "$dir/src" --into "$dir/out" --start 0020) || { echo "$out"; exit 1; }
echo "$out"
printf '%s\n' "$out" | grep -q '"kind": "cdg", "package": ".*ZZ_0020.cdg", "number": "0020", "title": "Arirang", "artist": "Folk Singers"' || exit 1
printf '%s\n' "$out" | grep -q '"kind": "video", "package": ".*ZZ_0021.mp4", "number": "0021", "title": "Moon", "artist": ""' || exit 1
printf '%s\n' "$out" | grep -q '"kind": "midi", "package": ".*ZZ_0022.kar", "number": "0022", "title": "Spring", "artist": "Singers"' || exit 1
test "$(ls "$dir/out" | tr '\n' ' ')" = "ZZ_0020.cdg ZZ_0020.mp3 ZZ_0020.title ZZ_0021.mp4 ZZ_0021.title ZZ_0022.kar ZZ_0022.title " || { ls "$dir/out"; exit 1; }
cmp -s "$dir/src/Moon.mp4" "$dir/out/ZZ_0021.mp4" || { echo "the video was changed"; exit 1; }
again=$("$tool" import "$dir/src" --into "$dir/out") || exit 1
test "$(printf '%s\n' "$again" | grep -c '"skipped": "already imported"')" -eq 3 || { echo "$again"; exit 1; }
book=$("$tool" book "$dir/out" | tr -d '\r')
printf '%s\n' "$book" | grep -q '^0020,Arirang,Folk Singers,.*,ZZ_0020.cdg,cdg,,$' || { echo "$book"; exit 1; }
printf '%s\n' "$book" | grep -q '^0022,Spring,Singers,.*,ZZ_0022.kar,midi,,$' || { echo "$book"; exit 1; }
"$tool" info "$dir/out/ZZ_0020.cdg" | grep -q '^picture: 300 x 216$' || exit 1
"$tool" info "$dir/out/ZZ_0022.kar" | grep -q '^lyrics: 1 lines' || exit 1
"$tool" frame "$dir/out/ZZ_0020.cdg" --at 0,1000 --out "$dir/f" || exit 1
# 300 x 216 in the PNG header.
test "$(od -An -tx1 -j16 -N8 "$dir/f-2.png" | tr -d ' \n')" = "0000012c000000d8" || exit 1
"$tool" frame "$dir/out/ZZ_0021.mp4" --at 500 --out "$dir/v" || exit 1
test "$(od -An -tx1 -j16 -N8 "$dir/v-1.png" | tr -d ' \n')" = "0000004000000030" || exit 1
"$tool" lyrics "$dir/out/ZZ_0022.kar" --at 0,900 --out "$dir/l" || exit 1
test -s "$dir/l-2.bmp" || exit 1
if "$tool" frame "$dir/out/ZZ_0022.kar" --at 0 --out "$dir/x" 2>/dev/null; then echo "a MIDI song has no pictures"; exit 1; fi

# Songs named by their own tags, which win over the file names: a video's
# MP4 metadata, Vorbis comments of the sound in a zip, and the ID3 tags of
# an MP3 written by old Korean software (CP949 bytes in frames marked
# Latin-1).
mkdir -p "$dir/tagged" || exit 1
cp "$data/kinds/tagged_video.mp4" "$dir/tagged/Someone - Something.mp4"
python3 - "$dir/tagged" "$dir/src/Folk Singers - Arirang.cdg" "$data/kinds/tagged_tone.ogg" \
    "$data/audio/tone440_mono_1s.mp3" <<'PY' || exit 1
import struct, sys, zipfile
folder, cdg, ogg, mp3 = sys.argv[1:]
with zipfile.ZipFile(folder + "/Other - Name.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.write(cdg, "song.cdg")
    z.write(ogg, "song.ogg")
def frame(name, text):
    body = b"\x00" + text
    return name + struct.pack(">I", len(body)) + b"\x00\x00" + body
tags = frame(b"TIT2", "아리랑".encode("cp949")) + frame(b"TPE1", "경기 민요".encode("cp949"))
size = bytes((len(tags) >> s) & 0x7F for s in (21, 14, 7, 0))
open(folder + "/track01.mp3", "wb").write(b"ID3\x03\x00\x00" + size + tags + open(mp3, "rb").read())
open(folder + "/track01.cdg", "wb").write(open(cdg, "rb").read())
PY
out=$("$tool" import "$dir/tagged" --into "$dir/out2" --start 0100) || { echo "$out"; exit 1; }
echo "$out"
printf '%s\n' "$out" | grep -q '"package": ".*ZZ_010.\.zip", "number": "010.", "title": "Waterloo", "artist": "ABBA"' || exit 1
printf '%s\n' "$out" | grep -q '"package": ".*ZZ_010.\.mp4", "number": "010.", "title": "달빛 노래", "artist": "달 밴드"' || exit 1
printf '%s\n' "$out" | grep -q '"package": ".*ZZ_010.\.cdg", "number": "010.", "title": "아리랑", "artist": "경기 민요"' || exit 1
"$tool" book "$dir/out2" | tr -d '\r' | grep -q '^010.,아리랑,경기 민요,.*,cdg,,$' || { "$tool" book "$dir/out2"; exit 1; }
exit 0
