#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing), then configures
# and builds one preset (default: release). Safe to run again.
#   scripts/setup.sh [release|debug|sanitize|bench]
set -euo pipefail

preset=${1:-release}
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config
  libmagickcore-6.q16-dev libopencore-amrnb-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libswscale-dev
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-format-14 sox xvfb xauth x11-apps x11-utils xfonts-base xdotool python3 ffmpeg libvips-dev
  libvips-tools
  libespeak-ng-dev libdlib-dev libdlib-data libpocketsphinx-dev pocketsphinx-en-us
  libfontconfig-dev libspng-dev
  pocketsphinx-testdata alsa-utils fonts-droid-fallback parallel
  dpkg-dev file lintian desktop-file-utils man-db
  imagemagick espeak-ng
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  "${as_root[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
