#!/usr/bin/env bash
# Regenerates the karaoke video fixture of the song-kind tests with Debian's
# ffmpeg: a picture whose every pixel tells its frame number (grey level
# 8 x n, frame n, 10 frames a second), losslessly coded so that the number
# reads back exactly, with a tone under it for the engine to play.
set -euo pipefail
cd "$(dirname "$0")"
ff() { ffmpeg -hide_banner -loglevel error -y -bitexact "$@"; }
ff -f lavfi -i "color=black:size=32x24:rate=10:duration=3,format=rgb24,geq=r='8*N':g='8*N':b='8*N'" \
   -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
   -c:v ffv1 -pix_fmt bgr0 -c:a flac -ac 1 -shortest numbered_frames.mkv
# Songs whose own tags name them: a video (MP4 metadata) and an MP3+G sound
# (Vorbis comments, which Ogg keeps with the stream), copied, not re-coded.
ff -i ../audio/video_tone_2s.mp4 -c copy -map_metadata -1 \
   -metadata title="달빛 노래" -metadata artist="달 밴드" tagged_video.mp4
ff -i ../audio/tone440_stereo_1s.ogg -c copy -map_metadata -1 \
   -metadata title="Waterloo" -metadata artist="ABBA" tagged_tone.ogg
