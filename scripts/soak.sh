#!/bin/sh
# Soak: the disk headless for a stretch of virtual time on each card, no
# keys, songs ending and switching by themselves inside the interrupt. The
# observer checks that every switch leaves the pools and the card memory as
# the first did, and prints the host's resident memory at each switch.
#   scripts/soak.sh [VIRTUAL_SECONDS] [BUILD_DIR] [CARDS]
#   (defaults: 86400 = 24 h, build, "gus sb")
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-86400}
build=${2:-build}
cards=${3:-gus sb}
cmake --build "$build" --target tavren_soak -j2 >/dev/null
status=0
for card in $cards; do
  case $card in
    gus) extra="" ;;
    sb) extra="--no-gus -c2" ;;  # a stale ULTRASND would still name a GUS
  esac
  echo "== $card: $seconds virtual seconds"
  start=$(date +%s)
  # shellcheck disable=SC2086
  "$build/tavren_soak" --headless --until="$seconds" $extra > "$build/soak-$card.log" || status=1
  end=$(date +%s)
  grep -m1 "^switch" "$build/soak-$card.log" || true
  tail -n 2 "$build/soak-$card.log"
  echo "host time $((end - start)) s"
done
exit $status
