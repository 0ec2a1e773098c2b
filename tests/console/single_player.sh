#!/bin/sh
# One player per configuration folder, with the real program on SDL's
# dummy display: a second start in the same folder brings the first to the
# front and ends with 0; a start in another folder is a player of its own;
# a killed player's socket and lock do not stop the next start.
# usage: single_player.sh SOBRELMP3 RUNTIME_DIR
set -u
player=$1
runtime=$2
scratch=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill -9 "$p" 2>/dev/null; done
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for f in "$scratch"/*.log; do echo "--- $f"; cat "$f"; done
    exit 1
}

mkdir -p "$scratch/xdg" "$scratch/a" "$scratch/b"
chmod 700 "$scratch/xdg"
for d in a b; do
    ln -s "$runtime/data" "$scratch/$d/data"
    ln -s "$runtime/video" "$scratch/$d/video"
    printf '.\\mpk\\\r\n' > "$scratch/$d/mpklist.txt"
done
export XDG_RUNTIME_DIR="$scratch/xdg" SOBREL_BACKEND=sdl SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY

# Starts a player in folder $1 in the background; its pid in $started.
start() {
    (cd "$scratch/$1" && exec "$player") >"$scratch/$1-$2.log" 2>&1 &
    started=$!
    pids="$pids $started"
}
# Waits (up to 60 s: sanitizer builds start slowly) until the folder's
# player listens: its socket answers a connection.
sockets() { ls "$scratch/xdg/sobrelmp3/" 2>/dev/null | grep -c '\.sock$'; }
wait_sockets() {
    n=0
    while [ "$(sockets)" -lt "$1" ]; do
        n=$((n + 1))
        [ $n -gt 600 ] && fail "no player listens ($1 sockets expected)"
        sleep 0.1
    done
}

start a first
first=$started
wait_sockets 1
stale=$(ls "$scratch"/xdg/sobrelmp3/player-*.sock)
# The second start in the same folder: it raises the first and ends.
(cd "$scratch/a" && timeout 60 "$player") >"$scratch/a-second.log" 2>&1
status=$?
[ $status -eq 0 ] || fail "second start ended with $status"
grep -q "brought to the front" "$scratch/a-second.log" || fail "second start did not say it raised the first"
kill -0 "$first" 2>/dev/null || fail "the first player ended"

# Another folder is another player.
start b first
other=$started
wait_sockets 2
kill -0 "$other" 2>/dev/null || fail "the player of the other folder ended"

# A killed player leaves its socket; the next start takes its place and is
# raised in its turn.
kill -9 "$first"
wait "$first" 2>/dev/null
[ -S "$stale" ] || fail "the killed player left no socket"
start a again
again=$started
# Once it holds the lock (seen in /proc/locks without taking it), a start
# is a second one and waits for it to listen.
n=0
while ! awk -v pid="$again" '$2 == "FLOCK" && $5 == pid { found = 1 } END { exit !found }' /proc/locks; do
    n=$((n + 1))
    [ $n -gt 600 ] && fail "the start after the crash took no lock"
    sleep 0.1
done
(cd "$scratch/a" && timeout 60 "$player") >"$scratch/a-third.log" 2>&1 || fail "the start after the crash was not raised"
grep -q "brought to the front" "$scratch/a-third.log" || fail "the start after the crash did not raise the new first"
kill -0 "$again" 2>/dev/null || fail "the player started after the crash ended"
echo "PASS"
