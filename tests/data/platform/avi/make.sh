#!/bin/sh
# Regenerates the AVI fixtures of the AVI frame tests. Needs ffmpeg (Debian's
# `ffmpeg` package) and python3. Run from anywhere.
#
# Every frame is drawn by frames.py: its top-left 16 x 16 block is a colour
# that encodes the frame number i, R = 40 + 20 * (i % 10), G = 40 + 20 *
# (i / 10), B = 128; the top-right block is red (220, 40, 40) and the rows
# from 16 down are blue (40, 40, 220). A test that reads the wrong frame, or
# a frame upside down or mirrored, sees the wrong colour in one of them.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff="ffmpeg -hide_banner -loglevel error -y"

cat >"$tmp/frames.py" <<'PY'
import sys
w, h, n = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
out = sys.stdout.buffer
for i in range(n):
    frame = bytearray()
    for y in range(h):
        for x in range(w):
            if y >= 16:
                frame += bytes([40, 40, 220])
            elif x >= 16:
                frame += bytes([220, 40, 40])
            else:
                frame += bytes([40 + 20 * (i % 10), 40 + 20 * (i // 10), 128])
    out.write(frame)
PY
frames() { python3 "$tmp/frames.py" "$@"; }
raw() { echo "-f rawvideo -pix_fmt rgb24 -s $1x$2 -framerate $3 -i -"; }

# Intra-only, 100 frames at 25 per second: the console's loop and wrap.
frames 32 24 100 | $ff $(raw 32 24 25) -c:v mjpeg -q:v 2 -pix_fmt yuvj444p mjpeg_32x24_100f.avi

# Inter-coded with B-frames and a keyframe every 10 frames, 30000/1001 per
# second, width 30 (rows of 90 bytes padded to 92), and an audio stream
# ahead of the video so the first video stream is the file's second stream.
frames 30 24 60 >"$tmp/mp4.rgb"
$ff -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=2" $(raw 30 24 30000/1001) <"$tmp/mp4.rgb" \
    -map 0:a -map 1:v -c:a pcm_u8 -c:v mpeg4 -q:v 2 -g 10 -bf 2 -pix_fmt yuv420p \
    mpeg4_gop10_bframes_30x24_60f.avi

# Odd width and height: rows of 93 bytes padded to 96, 10 per second.
frames 31 23 12 | $ff $(raw 31 23 10) -c:v mjpeg -q:v 2 -pix_fmt yuvj444p mjpeg_odd_31x23_12f.avi

# An AVI without video, and a file that is no AVI at all.
$ff -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.5" -c:a pcm_u8 audio_only.avi
printf 'not a video, just text\n' >not_a_video.avi

# Frame 7's picture data zeroed in place (sizes and index intact): the
# decoder finds no JPEG in it.
frames 32 24 20 | $ff $(raw 32 24 25) -c:v mjpeg -q:v 2 -pix_fmt yuvj444p "$tmp/mj20.avi"
python3 - "$tmp/mj20.avi" mjpeg_frame7_zeroed.avi <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
movi = data.index(b'movi') + 4
pos, seen = movi, 0
while True:
    tag = bytes(data[pos:pos + 4])
    size = int.from_bytes(data[pos + 4:pos + 8], 'little')
    if tag == b'00dc':
        if seen == 7:
            data[pos + 8:pos + 8 + size] = bytes(size)
            break
        seen += 1
    pos += 8 + size + (size & 1)
open(sys.argv[2], 'wb').write(data)
PY

# MPEG-4 the way a plain `ffmpeg -c:v mpeg4` makes it: no B-frames, here a
# keyframe every 12 frames, 15 per second.
frames 32 24 40 | $ff $(raw 32 24 15) -c:v mpeg4 -q:v 2 -g 12 -pix_fmt yuv420p mpeg4_gop12_32x24_40f.avi

# The odd clip with its stream header's start set to frame 5: its 12 frames
# are numbered 5 to 16.
python3 - mjpeg_odd_31x23_12f.avi mjpeg_start5_31x23_12f.avi <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
strh = data.index(b'strh') + 8
start = strh + 28  # fccType, handler, flags, priority, language, initial frames, scale, rate
data[start:start + 4] = (5).to_bytes(4, 'little')
open(sys.argv[2], 'wb').write(data)
PY
