#!/bin/sh
# mpktool split on a disk that fills up part way (a file size limit: it holds
# for root too) and into a folder that already holds a split: the command
# fails with a message that names the cause, the files that were there are
# kept byte for byte, and no half-written file is left beside them. With
# room again the same split works.
# Usage: mpktool_split.sh MPKTOOL PACKAGE SCRATCH
set -u
tool=$1 package=$2 dir=$3/mpktool_split_$$
rm -rf "$dir" && mkdir -p "$dir/out" || exit 1
trap 'rm -rf "$dir"' EXIT
printf 'old mp3' > "$dir/out/song.mp3"
printf 'old gas' > "$dir/out/song.gas"
# 64 blocks of 512 bytes: the lyrics part fits, the MP3 part does not.
out=$( (ulimit -f 64 && "$tool" split "$package" "$dir/out") 2>&1)
rc=$?
echo "$out"
test $rc -eq 1 || { echo "exit status $rc, not 1"; exit 1; }
printf '%s\n' "$out" | grep -q 'writing the output failed (File too large); the files that were there are kept' || exit 1
test "$(cat "$dir/out/song.mp3")" = "old mp3" || { echo "song.mp3 was replaced"; exit 1; }
test "$(cat "$dir/out/song.gas")" = "old gas" || { echo "song.gas was replaced"; exit 1; }
test "$(ls -A "$dir/out" | wc -l)" -eq 2 || { echo "left behind:"; ls -A "$dir/out"; exit 1; }
"$tool" split "$package" "$dir/out" || exit 1
"$tool" info "$package" | grep -q "MP3 length: $(stat -c %s "$dir/out/song.mp3")" || { "$tool" info "$package"; exit 1; }
