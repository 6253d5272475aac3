#!/usr/bin/env bash
# The data build of the whole data/ folder, timed: from clean, and again
# after one document changed, against copying the same count of source
# documents with cp (the floor: what moving the files alone costs). Prints
# seconds (the median of the runs) and the ratios.
#
#   bench/data_build.sh
#
# Settings (environment):
#   QOR_BENCH_TOOLS  the built tools (default build/release/tools, what
#                    ./run.sh builds)
#   QOR_BENCH_CPUS   the cores to pin to (default 0,1)
#   QOR_BENCH_REPS   runs of each measure (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

tools=${QOR_BENCH_TOOLS:-build/release/tools}
cpus=${QOR_BENCH_CPUS:-0,1}
reps=${QOR_BENCH_REPS:-5}
for t in qres qpak qsynth qmesh qimg qtex qfont qbundle; do
  [ -x "$tools/$t/$t" ] || { echo "no $tools/$t/$t (build the tools first, e.g. ./run.sh)" >&2; exit 1; }
done
tools=$(cd "$tools" && pwd)
data=$(pwd)/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The documents the build makes one step each: every source under pak/
# and the loose configuration files.
mapfile -t sources < <(cd "$data" && find pak -type f | sort; cd "$data" && ls ./*.cfg)
count=${#sources[@]}

seconds() { # command... -> elapsed seconds
  local start end
  start=$(date +%s.%N)
  taskset -c "$cpus" "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cp -r "$data" "$work/src"
cmake -S "$data/standalone" -B "$work/build" -G Ninja "-DQOR_TOOLS=$tools" "-DQOR_DATA_SOURCE=$work/src" >/dev/null

clean=() one=() copy=() copyone=()
for ((i = 0; i < reps; ++i)); do
  # From clean: the staged files and the package gone, the build files kept.
  cmake --build "$work/build" --target clean >/dev/null
  clean+=("$(seconds cmake --build "$work/build")")
  # One document changed.
  touch "$work/src/pak/rink/rink.vis.txt"
  one+=("$(seconds cmake --build "$work/build")")
  # The floor: cp of as many documents (the same sources) into a fresh folder.
  rm -rf "$work/copy"
  copy+=("$(seconds bash -c "mkdir -p '$work/copy' && cd '$data' && cp --parents ${sources[*]} '$work/copy/'")")
  copyone+=("$(seconds cp "$data/pak/rink/rink.vis.txt" "$work/copy/one.txt")")
done

c=$(printf '%s\n' "${clean[@]}" | median)
o=$(printf '%s\n' "${one[@]}" | median)
f=$(printf '%s\n' "${copy[@]}" | median)
f1=$(printf '%s\n' "${copyone[@]}" | median)
printf '%-44s %10s %10s %8s\n' "data build ($count documents)" "seconds" "cp floor" "ratio"
printf '%-44s %10.3f %10.3f %8.1f\n' "whole data/ from clean" "$c" "$f" "$(awk -v a="$c" -v b="$f" 'BEGIN { print a / b }')"
printf '%-44s %10.3f %10.3f %8.1f\n' "one document changed (rink/rink.vis.txt)" "$o" "$f1" "$(awk -v a="$o" -v b="$f1" 'BEGIN { print a / b }')"
