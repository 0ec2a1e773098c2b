#!/bin/sh
# mpktool import: one JSON line per source, a failing source reported with
# its error and exit status 1, the good one packed; mpktool book lists it.
# Usage: mpktool_import.sh MPKTOOL TONE.mp3 SCRATCH
set -u
tool=$1 tone=$2 dir=$3/mpktool_import_$$
rm -rf "$dir" && mkdir -p "$dir" || exit 1
trap 'rm -rf "$dir"' EXIT
cp "$tone" "$dir/tone.mp3"
printf '#TITLE:Good\n#ARTIST:Singer\n#MP3:tone.mp3\n#BPM:150\n: 0 2 1 la\nE\n' > "$dir/good.txt"
printf '#TITLE:Bad\n#MP3:tone.mp3\n#BPM:0\n: 0 2 1 la\nE\n' > "$dir/bad.txt"
out=$("$tool" import "$dir/good.txt" "$dir/bad.txt" --into "$dir/out" --start 0007)
rc=$?
echo "$out"
test $rc -eq 1 || { echo "exit status $rc, not 1"; exit 1; }
test "$(printf '%s\n' "$out" | wc -l)" -eq 2 || exit 1
printf '%s\n' "$out" | head -1 | grep -q '^{"source": ".*good.txt", "package": ".*ZZ_0007.mpk", "number": "0007", "title": "Good", "artist": "Singer", "lines": 1, "syllables": 1, "warnings": \[\]}$' || exit 1
printf '%s\n' "$out" | tail -1 | grep -q '^{"source": ".*bad.txt", "error": "#BPM must be above 0"}$' || exit 1
test "$(ls "$dir/out" | tr '\n' ' ')" = "ZZ_0007.melody ZZ_0007.mpk " || exit 1
"$tool" book "$dir/out" | grep -q '^0007,Good,Singer,' || exit 1
# Standard output named as a file, sent to a pipe or appended to a file: the
# book itself goes there, nothing else, and nothing before it is lost.
"$tool" book "$dir/out" --csv /dev/stdout | tr -d '\r' > "$dir/piped.csv" || { echo "book --csv /dev/stdout failed"; exit 1; }
test "$(head -1 "$dir/piped.csv")" = "number,title,artist,folder,file,kind,problem,hidden_by" || exit 1
test "$(wc -l < "$dir/piped.csv")" -eq 2 || { cat "$dir/piped.csv"; exit 1; }
echo "kept" > "$dir/book.csv"
"$tool" book "$dir/out" --csv /dev/stdout >> "$dir/book.csv" || { echo "book --csv /dev/stdout >> failed"; exit 1; }
test "$(head -1 "$dir/book.csv")" = "kept" || exit 1
test "$(tail -n +2 "$dir/book.csv" | tr -d '\r')" = "$(cat "$dir/piped.csv")" || { cat "$dir/book.csv"; exit 1; }
test -z "$(ls -A /dev | grep '^\.sobrel-')" || { echo "files left in /dev"; exit 1; }
