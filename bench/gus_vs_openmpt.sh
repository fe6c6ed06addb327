#!/bin/sh
# Whole-process cost of playing a song on the emulated UltraSound
# (tavren-play --card gus --headless --wav, machine and program included)
# against openmpt123 rendering the same song at the same output rate, run
# side by side on this machine. A 32-channel song (the GF1 at 32 voices,
# 19,293 Hz) and an 8-channel one (14 voices, 44,100 Hz), 5 virtual minutes
# each; the 8-channel song is shorter, so both players play it twice.
# Figures are host seconds per second of audio written, and their ratio.
#
#   bench/gus_vs_openmpt.sh [BUILD_DIR] [CORPUS_DIR]
set -eu
build=${1:-build}
corpus=${2:-/work/shared/corpus/s3m/songs}
play="$build/tavren-play"
[ -x "$play" ] || { echo "no $play: build tavren-play first" >&2; exit 2; }
command -v openmpt123 >/dev/null || { echo "openmpt123 is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
wav_seconds() {  # data bytes / (rate * block align)
    python3 -c "import wave,sys; w=wave.open(sys.argv[1]); print(w.getnframes()/w.getframerate())" "$1"
}

printf '%-28s %4s %10s %10s %10s %10s %8s\n' song ch tavren_s audio_s openmpt_s audio_s ratio
for entry in "a740g-call_me_an_angel.s3m 32 1" "libxmp-data_jack.s3m 8 2"; do
    set -- $entry
    song=$1 channels=$2 times=$3
    cp "$corpus/$song" "$work/song.s3m"
    files="$work/song.s3m"
    [ "$times" = 2 ] && files="$work/song.s3m $work/song.s3m"
    t0=$(now)
    # shellcheck disable=SC2086
    "$play" --headless --card gus --until 300 --wav "$work/tavren.wav" $files >/dev/null
    t1=$(now)
    openmpt123 --quiet --render --force --samplerate 44100 --no-float --output-type wav \
        --repeat $((times - 1)) --end-time 300 "$work/song.s3m" >/dev/null 2>&1
    t2=$(now)
    ta=$(wav_seconds "$work/tavren.wav")
    oa=$(wav_seconds "$work/song.s3m.wav")
    python3 - "$song" "$channels" "$t0" "$t1" "$t2" "$ta" "$oa" <<'PY'
import sys
song, ch, t0, t1, t2, ta, oa = sys.argv[1], sys.argv[2], *map(float, sys.argv[3:])
tavren, openmpt = t1 - t0, t2 - t1
print(f"{song:28s} {ch:>4s} {tavren:10.2f} {ta:10.1f} {openmpt:10.2f} {oa:10.1f} {(tavren / ta) / (openmpt / oa):8.2f}")
PY
done
