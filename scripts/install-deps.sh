#!/bin/sh
# Installs the Debian packages the build, the tests and the window need.
set -eu
PACKAGES="build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev zlib1g-dev \
libsdl2-dev libsamplerate0-dev libsndfile1-dev libavutil-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev ffmpeg fluid-soundfont-gm console-data libopenmpt-dev openmpt123 clang libclang-rt-14-dev xvfb xauth time"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi
