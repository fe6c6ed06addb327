#!/bin/sh
# Installs the Debian packages the build, the tests and the window need.
set -eu
PACKAGES="build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev zlib1g-dev \
libsdl2-dev libsamplerate0-dev libsndfile1-dev libavutil-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev ffmpeg fluid-soundfont-gm console-data libopenmpt-dev openmpt123 clang libclang-rt-14-dev xvfb xauth time"
"$(dirname "$0")/apt-install.sh" $PACKAGES
