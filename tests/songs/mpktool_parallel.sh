#!/bin/sh
# Imports into one folder at once, as separate processes: every number
# reported is distinct and names the package reported, which holds that
# number; a source imported by several at once becomes one package, the
# others reporting it as already imported. Whatever the timing, the
# reports must agree with the folder.
# Usage: mpktool_parallel.sh MPKTOOL TONE.mp3 SCRATCH
set -u
tool=$1 tone=$2 dir=$3/mpktool_parallel_$$
rm -rf "$dir" && mkdir -p "$dir/src" || exit 1
trap 'rm -rf "$dir"' EXIT
cp "$tone" "$dir/src/tone.mp3"
n=10
i=0
while [ $i -lt $n ]; do
  printf '#TITLE:Song %d\n#MP3:tone.mp3\n#BPM:150\n: 0 2 1 la\nE\n' $i > "$dir/src/song$i.txt"
  i=$((i + 1))
done
printf '#TITLE:Shared\n#MP3:tone.mp3\n#BPM:150\n: 0 2 1 la\nE\n' > "$dir/src/shared.txt"
i=0
while [ $i -lt $n ]; do
  "$tool" import "$dir/src/song$i.txt" --into "$dir/out" --start 4000 > "$dir/report$i" 2>&1 &
  "$tool" import "$dir/src/shared.txt" --into "$dir/out" --start 4000 > "$dir/shared$i" 2>&1 &
  i=$((i + 1))
done
wait
cat "$dir"/report* "$dir"/shared*
fail() { echo "FAIL: $*"; exit 1; }
numbers=$(cat "$dir"/report* | sed -n 's/.*"number": "\([0-9]*\)".*/\1/p' | sort)
test "$(printf '%s\n' "$numbers" | grep -c .)" -eq $n || fail "not every import reported a number"
test "$(printf '%s\n' "$numbers" | sort -u | grep -c .)" -eq $n || fail "two imports reported one number"
for r in "$dir"/report*; do
  number=$(sed -n 's/.*"number": "\([0-9]*\)".*/\1/p' "$r")
  title=$(sed -n 's/.*"title": "\([^"]*\)".*/\1/p' "$r")
  "$tool" info "$dir/out/ZZ_$number.mpk" | grep -qx "  line 0: #$number" || fail "ZZ_$number.mpk does not hold #$number"
  "$tool" info "$dir/out/ZZ_$number.mpk" | grep -qx "  line 2: $title" || fail "ZZ_$number.mpk does not hold $title"
done
# The shared source: one package, named by every report.
made=$(cat "$dir"/shared* | grep -c '"number"')
skipped=$(cat "$dir"/shared* | grep -c '"skipped": "already imported"')
test "$made" -eq 1 && test "$skipped" -eq $((n - 1)) || fail "the shared source made $made packages, $skipped skipped"
test "$(cat "$dir"/shared* | sed -n 's/.*"package": "\([^"]*\)".*/\1/p' | sort -u | grep -c .)" -eq 1 || fail "the shared source's reports name different packages"
test "$(ls "$dir/out" | grep -c '^ZZ_.*\.mpk$')" -eq $((n + 1)) || fail "$(ls -a "$dir/out")"
test -z "$(ls -a "$dir/out" | grep '\.part$')" || fail "part files left: $(ls -a "$dir/out")"
exit 0
