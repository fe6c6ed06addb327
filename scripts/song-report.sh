#!/bin/sh
# song-report.sh PICTURE_DIR [BUILD_DIR]: renders the disk's six songs and six
# songs of the shared corpus (4 to 32 channels) on the GUS, measures each with
# tavren-songstats, prints one markdown table of them side by side and writes
# one picture per song into PICTURE_DIR. Our songs are checked against their
# bounds ('!' marks a figure outside them; Cold Signal may hold 25 % of short
# loops); the corpus songs are there to compare with.
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 PICTURE_DIR [BUILD_DIR]" >&2
  exit 2
fi
pictures=$1
build=${2:-build}
corpus=${TAVREN_CORPUS_DIR:-/work/shared/corpus}/s3m/songs
ours="kq-amber kq-colds kq-fever kq-moonw kq-redgr kq-salth"
theirs="a740g-Tubelectric a740g-The_White_Tiger defgsus-DAS_S-BEAT defgsus-INSTANZ-ICHLEBE defgsus-FILMTHEA-NEUE a740g-call_me_an_angel"

for tool in tavren-play tavren-songstats; do
  [ -x "$build/$tool" ] || { echo "$0: $build/$tool is not built" >&2; exit 1; }
done
mkdir -p "$pictures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# One table row; renders the song first. A song that never ends is rendered
# for one run through its orders (the tool's length, marked '*').
measure() {
  song=$1
  shift
  name=$(basename "$song" .s3m)
  if [ ! -f "$song" ]; then
    echo "| $name | (missing) |"
    return
  fi
  until=""
  length=$("$build/tavren-songstats" --row "$song" | cut -d'|' -f3 | tr -d ' ')
  case $length in
    *\*) until="--until $(echo "$length" | tr -d '*' | awk -F: '{ print $1 * 60 + $2 + 1 }')" ;;
  esac
  # shellcheck disable=SC2086
  "$build/tavren-play" --headless --card gus $until --wav "$work/$name.wav" "$song" >/dev/null 2>&1 || {
    echo "| $name | (render failed) |"
    return
  }
  "$build/tavren-songstats" --row "$@" --png "$pictures/$name.png" "$song" "$work/$name.wav" || [ $? -eq 3 ]
  rm -f "$work/$name.wav"
}

"$build/tavren-songstats" --header
for s in $ours; do
  limit=5
  [ "$s" = kq-colds ] && limit=25
  measure "$build/data/$s.s3m" --check --loop-limit $limit
done
for s in $theirs; do
  measure "$corpus/$s.s3m"
done
