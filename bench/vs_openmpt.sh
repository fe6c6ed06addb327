#!/bin/sh
# Whole-process CPU time (user + sys) of playing a song with tavren-play on
# each emulated card (machine, program and card included) against
# openmpt123 rendering the same song at the same output rate, channel count
# and length: the UltraSound in stereo at its 44,100 Hz DAC, the Sound
# Blaster in mono at the 43,478 Hz its time constant gives for 44.1 kHz.
# A 32-channel song (the GF1 at 32 voices, 19,293 frames a second) and an
# 8-channel one (14 voices, 44,100). The two players run in turn, RUNS
# times each, alternating, so that a busy machine weighs on both alike;
# each pair gives one ratio (openmpt123 CPU / tavren-play CPU, above 1 =
# tavren-play faster), printed as the median with the lowest and highest.
# Both write their samples to /dev/null unless OUTPUT=files, where each
# writes a WAV file in a temporary directory, file system costs included.
#
# Then the disk's six songs one after another on each card with
# tavren-play, in multiples of real time (audio seconds written per CPU
# second).
#
#   bench/vs_openmpt.sh [BUILD_DIR] [CORPUS_DIR]     (RUNS=5 LENGTH=120 OUTPUT=null)
set -eu
build=${1:-build}
corpus=${2:-/work/shared/corpus/s3m/songs}
play="$build/tavren-play"
[ -x "$play" ] || { echo "no $play: build tavren-play first" >&2; exit 2; }
command -v openmpt123 >/dev/null || { echo "openmpt123 is not installed (scripts/install-deps.sh)" >&2; exit 2; }
for song in a740g-call_me_an_angel.s3m libxmp-inside_out.s3m; do
    [ -f "$corpus/$song" ] || { echo "no $corpus/$song" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$corpus/a740g-call_me_an_angel.s3m" "$work/ch32.s3m"
cp "$corpus/libxmp-inside_out.s3m" "$work/ch8.s3m"

python3 - "$play" "$work" "$build/data" "${RUNS:-5}" "${LENGTH:-120}" "${OUTPUT:-null}" <<'PY'
import os, resource, statistics, subprocess, sys, wave

play, work, data, runs, seconds, output = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5], sys.argv[6]

def cpu(command):
    """CPU seconds (user + sys) of one run of `command`, output discarded."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

def tavren(card, song):
    other = "--no-sb" if card == "gus" else "--no-gus"
    wav = os.path.join(work, "tavren.wav") if output == "files" else "/dev/null"
    return [play, "--headless", "--card", card, other, "--until", seconds, "--wav", wav, song]

def openmpt(rate, channels, song):
    target = ["-o", os.path.join(work, "openmpt.wav"), "--force"] if output == "files" else ["--stdout"]
    return ["openmpt123", "--batch", "--quiet", *target, "--samplerate", str(rate), "--channels", str(channels),
            "--no-float", "--end-time", seconds, song]

print(f"{runs} alternating runs each, {seconds} s of audio, output to {'files' if output == 'files' else '/dev/null'}; CPU seconds (user+sys)")
print(f"{'card':5s} {'song':6s} {'tavren':>8s} {'openmpt':>8s} {'ratio':>7s} {'lowest':>7s} {'highest':>7s}")
for card, rate, channels in (("gus", 44100, 2), ("sb", 43478, 1)):
    for name in ("ch32", "ch8"):
        song = os.path.join(work, name + ".s3m")
        ours, theirs, ratios = [], [], []
        for _ in range(runs):
            t = cpu(tavren(card, song))
            o = cpu(openmpt(rate, channels, song))
            ours.append(t)
            theirs.append(o)
            ratios.append(o / t if t > 0 else float("inf"))
        print(f"{card:5s} {name:6s} {statistics.median(ours):8.3f} {statistics.median(theirs):8.3f} "
              f"{statistics.median(ratios):6.2f}x {min(ratios):6.2f}x {max(ratios):6.2f}x")

songs = sorted(os.path.join(data, f) for f in os.listdir(data) if f.lower().endswith(".s3m"))
if songs:
    print(f"\nthe disk's {len(songs)} songs in turn, tavren-play, multiples of real time (median of {runs})")
    for card in ("gus", "sb"):
        wav = os.path.join(work, "disk.wav")
        other = "--no-sb" if card == "gus" else "--no-gus"
        times = [cpu([play, "--headless", "--card", card, other, "--wav", wav, *songs]) for _ in range(runs)]
        with wave.open(wav) as w:
            audio = w.getnframes() / w.getframerate()
        print(f"{card:5s} {audio:7.1f} s of audio in {statistics.median(times):6.3f} s CPU: "
              f"{audio / statistics.median(times):7.0f}x real time")
PY
