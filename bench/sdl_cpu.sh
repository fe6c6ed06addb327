#!/bin/bash
# CPU cost of real-time play in the window: a minute under Xvfb with SDL's
# software renderer and dummy sound driver. Two loads:
#   1. tavren_sdl_load: a stand-in for the disk's busiest screen (a strip
#      that changes at every retrace, a palette fade every ten seconds,
#      44.1 kHz stereo sound changing rate halfway);
#   2. the disk itself with --demo (as long as the tour lasts, at most a
#      minute), on the UltraSound (its 44.1 kHz goes to the device as it is)
#      and on the Sound Blaster (its DSP rate is resampled).
# Run each several times and take the medians: the figures are small and
# move with whatever else the machine does.
# Usage: bench/sdl_cpu.sh [build directory] [seconds]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}
xvfb=tests/sdl/with_xvfb.sh
export SDL_RENDER_DRIVER=software

echo "== stand-in load, ${seconds} s"
"$xvfb" "$build/tavren_sdl_load" "$seconds"

for card in gus sb; do
  echo "== the disk with --demo on the ${card}, at most ${seconds} s"
  case $card in gus) take_out=--no-sb ;; sb) take_out=--no-gus ;; esac
  # The disk's own process only, not the X server around it.
  "$xvfb" /usr/bin/time -f 'cpu %U s user + %S s system in %e s' "$build/tavren" --demo "$take_out" --until "$seconds" 2>&1 >/dev/null |
    tail -n 3
done
