#!/usr/bin/env bash
# Installs the Debian packages the project needs (only when one is missing),
# then configures and builds into ./build. Safe to run again: it does nothing
# that is already done. Runs as root (CI) or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev
  libmpg123-dev librubberband-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libjpeg62-turbo-dev libgtk-3-dev libx11-dev
  libgif-dev libjpeg-turbo-progs
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-unfonts-core
  xvfb openbox imagemagick xdotool
  dpkg-dev file lintian appstream desktop-file-utils
  libpulse-dev pulseaudio pulseaudio-utils
  libfluidsynth-dev fluid-soundfont-gm
  libcpp-httplib-dev nlohmann-json3-dev libqrencode-dev libaubio-dev
  chromium zbar-tools espeak-ng sox
  # What the third-party suites' checks run (tests/suites): Python with
  # numpy, ffmpeg and ffprobe, ImageMagick's convert and djpeg (above).
  python3 python3-numpy ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The web remote's browser tests drive Debian's chromium with playwright-core,
# installed from npm into the test folder (no browser is downloaded). Without
# npm those tests skip.
browser_tests=tests/remote/browser
if command -v npm >/dev/null 2>&1; then
  if [ ! -d "$browser_tests/node_modules/playwright-core" ]; then
    echo "setup: installing playwright-core into $browser_tests"
    (cd "$browser_tests" && npm ci --no-audit --no-fund --loglevel=error) ||
      echo "setup: npm could not install playwright-core; the browser tests will skip" >&2
  fi
else
  echo "setup: npm is missing; the browser tests will skip" >&2
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
