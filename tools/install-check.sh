#!/usr/bin/env bash
# Installs the build into a staging prefix and uses it as a new user would:
# not as root, with a fresh home, in a working folder apart from the prefix,
# and with the prefix read-only. The installed player runs under Xvfb: a
# demo song is keyed and played, the help text is opened, and the power
# button ends it. Then the Debian package is built and checked.
#
#   tools/install-check.sh            (BUILD_DIR, CHECK_DISPLAY, SHOTS_DIR optional)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
display=${CHECK_DISPLAY:-97}

work=$(mktemp -d /tmp/sobrel-install.XXXXXX)
chmod 755 "$work"
xvfb=""
player=""
cleanup() {
  [ -n "$player" ] && kill "$player" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install-check: FAIL: $*" >&2; exit 1; }
note() { echo "install-check: $*"; }

stage=$work/prefix
cmake --install "$build" --prefix "$stage" >/dev/null
data=$stage/share/sobrelmp3
help_text="$data/mp3연주기사용법.txt"
for f in "$stage/bin/sobrelmp3" "$stage/bin/mpktool" "$data/data/보드.bmp" "$data/video/video/1.avi" \
         "$data/mpk/ZZ_0001.mpk" "$data/fonts.conf" "$help_text" "$data/data/remote.html" \
         "$stage/share/applications/io.github.sobrel.sobrelmp3.desktop" \
         "$stage/share/metainfo/io.github.sobrel.sobrelmp3.metainfo.xml" \
         "$stage/share/icons/hicolor/256x256/apps/io.github.sobrel.sobrelmp3.png" \
         "$stage/share/man/man1/sobrelmp3.1.gz" "$stage/share/man/man1/mpktool.1.gz"; do
  [ -e "$f" ] || fail "not installed: ${f#"$stage"/}"
done
# Installed programs find their files relative to themselves: no path of the
# source tree is built into them (looked for as a packager's strip leaves them).
for p in sobrelmp3 mpktool; do
  strip -o "$work/stripped" "$stage/bin/$p"
  if strings "$work/stripped" | grep -F "$root/src/"; then fail "$p holds a path of the source tree"; fi
done
rm -f "$work/stripped"
desktop-file-validate "$stage/share/applications/io.github.sobrel.sobrelmp3.desktop"
appstreamcli validate --no-net "$stage/share/metainfo/io.github.sobrel.sobrelmp3.metainfo.xml" >/dev/null
find "$stage" -printf '%P %s %T@ %m\n' | sort > "$work/before"
chmod -R a-w "$stage"

# The user: ourselves, or nobody when we are root.
home=$work/home cwd=$work/cwd runtime=$work/run bin=$work/fakebin
mkdir -p "$home" "$cwd" "$runtime" "$bin"
chmod 700 "$runtime"
# The desktop's opener, standing in for the text editor: it notes what it
# was asked to open.
printf '#!/bin/sh\nprintf "%%s" "$1" > "%s/opened"\n' "$home" > "$bin/xdg-open"
chmod 755 "$bin/xdg-open"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$home" "$cwd" "$runtime"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
user_env=(env -i "PATH=$bin:/usr/bin:/bin" "HOME=$home" "XDG_RUNTIME_DIR=$runtime" "LANG=C.UTF-8")

# mpktool on a demo song, from the working folder.
(cd "$cwd" && "${as_user[@]}" "${user_env[@]}" "$stage/bin/mpktool" info "$data/mpk/ZZ_0001.mpk") > "$work/info" \
  || fail "mpktool info"
grep -q "lyrics length" "$work/info" || fail "mpktool info printed: $(cat "$work/info")"
(cd "$cwd" && "${as_user[@]}" "${user_env[@]}" SDL_AUDIODRIVER=dummy "$stage/bin/mpktool" play "$data/mpk/ZZ_0002.mp3" --volume 0) \
  > "$work/play" || fail "mpktool play"
grep -q '"state": 4' "$work/play" || fail "mpktool play did not reach the end"

# The player, headless under Xvfb.
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
(cd "$cwd" && exec "${as_user[@]}" "${user_env[@]}" "DISPLAY=:$display" SDL_AUDIODRIVER=disk \
   "SDL_DISKAUDIOFILE=$home/sound.raw" "$stage/bin/sobrelmp3") > "$work/player.out" 2>&1 &
player=$!
win=""
for _ in $(seq 100); do
  win=$(xdotool search --pid "$player" 2>/dev/null | head -1) && [ -n "$win" ] && break
  kill -0 "$player" 2>/dev/null || fail "the player ended at start: $(cat "$work/player.out")"
  sleep 0.1
done
[ -n "$win" ] || fail "no player window"
sleep 1
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.3; }
xdotool mousemove --window "$win" 10 10
xdotool key 0 0 0 1
sleep 0.5
click 299 576                      # Play
sleep 3
ls "$runtime"/sobrelmp3/run-*/0001.chk >/dev/null 2>&1 || fail "the demo package was not unpacked into the private temporary folder"
[ -s "$home/sound.raw" ] || fail "no sound was played"
click 602 534                      # help
sleep 1
[ "$(cat "$home/opened" 2>/dev/null)" = "$help_text" ] || fail "the help text opened was '$(cat "$home/opened" 2>/dev/null)'"
if [ -n "${SHOTS_DIR:-}" ]; then
  mkdir -p "$SHOTS_DIR" && import -window root "$SHOTS_DIR/installed_player.png"
fi
click 38 536                       # power
for _ in $(seq 50); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$player" || status=$?
player=""
[ "$status" -eq 0 ] || fail "the player ended with status $status: $(cat "$work/player.out")"
grep -qi "error\|cannot" "$work/player.out" && fail "the player complained: $(cat "$work/player.out")"

# What the run left behind: the user's folders, nothing else.
[ -f "$home/.config/sobrelmp3/mpklist.txt" ] || fail "no song-folder list"
[ "$(tr -d '\r' < "$home/.config/sobrelmp3/mpklist.txt" | head -1)" = '.\mpk\' ] || fail "the new list does not start with the demo folder"
grep -q "sobrelmp3/mpk/" "$home/.config/sobrelmp3/mpklist.txt" || fail "the new list lacks the user's song folder"
[ -d "$home/.local/share/sobrelmp3/mpk" ] || fail "no song folder for the user"
[ -f "$home/.config/sobrelmp3/settings.conf" ] || fail "no settings file"
[ -z "$(ls -A "$runtime/sobrelmp3")" ] || fail "temporary files were left: $(ls -A "$runtime/sobrelmp3")"
[ -z "$(ls -A "$cwd")" ] || fail "files were written to the working folder: $(ls -A "$cwd")"
chmod -R u+w "$stage"
find "$stage" -printf '%P %s %T@ %m\n' | sort > "$work/after"
sed 's/ [0-7]*$//' "$work/before" > "$work/b"; sed 's/ [0-7]*$//' "$work/after" > "$work/a"
cmp -s "$work/b" "$work/a" || fail "the prefix changed: $(diff "$work/b" "$work/a" | head)"
note "installed player and mpktool: ok"

# The Debian package.
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/sobrelmp3_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libsdl2*) ;; *) fail "the package's dependencies were not computed: $depends" ;; esac
case "$depends" in *fonts-unfonts-core*) ;; *) fail "the package does not depend on the fonts: $depends" ;; esac
lintian --fail-on error "$deb" || fail "lintian"
note "package $(basename "$deb"): ok"
