#!/usr/bin/env bash
# Start-up to the first frame, and the peak memory on the way: the program
# run headless for one 960x640 frame (its first screen, the title: "start"
# passes to it as the game starts) against bench/egl_first_frame, the
# least a first frame needs (an EGL context, a target, one shader, one
# textured quad, one pixel read back). Each is started from nothing and runs
# to its exit, the two alternating; prints the median wall seconds and the
# median peak resident set of the runs, and the two ratios.
#
#   bench/startup.sh
#
# Settings (environment):
#   QOR_BENCH_BUILD  the Release build (default build/release, what ./run.sh
#                    builds: the program, its data and the benchmarks)
#   QOR_BENCH_CPUS   the cores to pin to (default 0,1)
#   QOR_BENCH_REPS   runs of each (default 9)
#
# The program's sound goes to SDL's default device as it would for a
# player; on a machine without one the program falls back to silence, and
# that fallback is part of what is timed (SDL_AUDIODRIVER=dummy leaves it
# out). The game's save folder is a fresh one, the same for every run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QOR_BENCH_BUILD:-build/release}
cpus=${QOR_BENCH_CPUS:-0,1}
reps=${QOR_BENCH_REPS:-9}
program=$build/game/qorhockey
bare=$build/bench/egl_first_frame
data=$build/data
[ -x "$program" ] || { echo "no $program (build it first, e.g. ./run.sh)" >&2; exit 1; }
[ -x "$bare" ] || { echo "no $bare (build the benchmarks first, e.g. ./run.sh)" >&2; exit 1; }
[ -r "$data/appconfig_20.cfg" ] || { echo "no data in $data (build it first, e.g. ./run.sh)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (Debian package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: "seconds kilobytes" on stdout. /usr/bin/time gives the peak
# resident set; its elapsed time has only hundredths, so the wall time is
# taken around it in nanoseconds.
run() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -o "$work/time" -f '%e %M' taskset -c "$cpus" "$@" >/dev/null 2>"$work/err" ||
    { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(tail -n 1 "$work/time" | cut -d' ' -f2)"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

game=(--headless --frames 1 --size 960x640 --data "$data" --save "$work/save")
mkdir -p "$work/save"
# Once each beforehand: the save folder gets its first save, and the files
# and the shader cache are read in, as for every run after it.
run "$program" "${game[@]}" >/dev/null
run "$bare" 960x640 >/dev/null

: >"$work/game" && : >"$work/bare"
for ((i = 0; i < reps; ++i)); do
  run "$program" "${game[@]}" >>"$work/game"
  run "$bare" 960x640 >>"$work/bare"
done

gs=$(cut -d' ' -f1 "$work/game" | median) gm=$(cut -d' ' -f2 "$work/game" | median)
bs=$(cut -d' ' -f1 "$work/bare" | median) bm=$(cut -d' ' -f2 "$work/bare" | median)
printf '%-48s %10s %12s\n' "start-up to the title's first frame, 960x640" "seconds" "peak RSS MB"
printf '%-48s %10.3f %12.1f\n' "qorhockey --headless --frames 1" "$(awk -v v="$gs" 'BEGIN { print v / 1e6 }')" \
  "$(awk -v v="$gm" 'BEGIN { print v / 1024 }')"
printf '%-48s %10.3f %12.1f\n' "egl_first_frame (EGL and GLES 2.0 by hand)" "$(awk -v v="$bs" 'BEGIN { print v / 1e6 }')" \
  "$(awk -v v="$bm" 'BEGIN { print v / 1024 }')"
printf '%-48s %10.2f %12.2f\n' "ratio (median of $reps runs each)" "$(awk -v a="$gs" -v b="$bs" 'BEGIN { print a / b }')" \
  "$(awk -v a="$gm" -v b="$bm" 'BEGIN { print a / b }')"
