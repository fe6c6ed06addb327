#!/bin/bash
# CPU cost of real-time play in the window: a minute under Xvfb with SDL's
# software renderer and dummy sound driver. Two loads:
#   1. tavren_sdl_load: a stand-in for the disk's busiest screen (a strip
#      that changes at every retrace, a palette fade every ten seconds,
#      44.1 kHz stereo sound changing rate halfway);
#   2. the disk itself with --demo (as long as the tour lasts, at most a
#      minute).
# Usage: bench/sdl_cpu.sh [build directory] [seconds]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}
xvfb=tests/sdl/with_xvfb.sh
export SDL_RENDER_DRIVER=software

echo "== stand-in load, ${seconds} s"
"$xvfb" "$build/tavren_sdl_load" "$seconds"

echo "== the disk with --demo, at most ${seconds} s"
TIMEFORMAT='cpu %U s user + %S s system in %R s'
{ time "$xvfb" "$build/tavren" --demo --until "$seconds" > /dev/null; } 2>&1 | tail -n 3
