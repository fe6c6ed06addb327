#!/bin/sh
# Builds the libFuzzer harnesses with clang and runs each for a bounded
# time, seeded from the shared module corpus (read where it lies), the
# built data, the songs' scores, the kept regressions and fuzz/seeds.
# New findings land in $WORK/<harness>/ as crash-*/timeout-*/leak-* files;
# keep each one small under fuzz/regressions/<harness>/.
#   scripts/fuzz.sh [SECONDS_EACH] [HARNESS...]   (default 10 s, every harness)
# FUZZ_SEED_CORPUS=0 leaves the shared module corpus out (CI: its first
# pass alone would take longer than the time given).
# Skips (exit 0) where clang is not installed.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-10}
[ $# -gt 0 ] && shift
harnesses=${*:-"s3m_play s3m_sequence lzhuf crunched_screen command_line card_environment score soundfont"}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: no clang++, skipped"
  exit 0
fi
build=${FUZZ_BUILD:-build-fuzz}
work=${FUZZ_WORK:-$build/fuzz-work}
corpus=${TAVREN_CORPUS_DIR:-/work/shared/corpus}
CC=clang CXX=clang++ cmake -S . -B "$build" -DTAVREN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target tavren_fuzzers tavren_data_dir -j"$(nproc)" >/dev/null
# CPU time is what a long run is judged by (wall time depends on what else
# the machine runs), so each run's user + system seconds go to <harness>/cpu.
timer=""
[ -x /usr/bin/time ] && timer="/usr/bin/time -f %U+%S"
status=0
for h in $harnesses; do
  mkdir -p "$work/$h/corpus"
  rm -f "$work/$h/cpu.last"  # an earlier run's time must not be counted again
  seeds="fuzz/regressions/$h"
  [ -d "fuzz/seeds/$h" ] && seeds="$seeds fuzz/seeds/$h"
  extra=""
  case $h in
    s3m_play|s3m_sequence)
      extra="-dict=fuzz/dictionaries/s3m.dict -timeout=30 -max_len=131072"
      [ "$h" = s3m_sequence ] && seeds="$seeds fuzz/regressions/s3m_play"
      [ "${FUZZ_SEED_CORPUS:-1}" = 1 ] && [ -d "$corpus/s3m" ] && seeds="$seeds $corpus/s3m"
      seeds="$seeds $build/data" ;;
    lzhuf) seeds="$seeds $build/data" ;;
    score) seeds="$seeds content/songs" ;;
  esac
  echo "== fuzz_$h for $seconds s"
  # shellcheck disable=SC2086
  ASAN_OPTIONS=detect_leaks=1 ${timer:+$timer -o "$work/$h/cpu.last"} "$build/fuzz/fuzz_$h" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/$h/" $extra "$work/$h/corpus" $seeds 2>"$work/$h/log" || status=1
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' "$work/$h/log" || true
  if [ -s "$work/$h/cpu.last" ]; then
    cpu=$(tail -n 1 "$work/$h/cpu.last" | sed 's/^/scale=1; /' | bc 2>/dev/null || tail -n 1 "$work/$h/cpu.last")
    echo "cpu_seconds: $cpu"
    echo "$(date -u +%FT%TZ) $seconds $cpu" >>"$work/$h/cpu"
  fi
  [ $status -eq 0 ] || tail -n 40 "$work/$h/log"
done
exit $status
