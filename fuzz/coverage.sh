#!/usr/bin/env bash
# Measures how much of its reader each fuzz target reaches: builds the
# targets with clang's source-based coverage in a tree of their own, runs
# each over its seeds and a short fuzzing run with a fixed seed, and prints
# `llvm-cov report` for the files the target names as its reader.
#
#   bash fuzz/coverage.sh [target...]      # default: every target
#
# A target names its reader's files in lines of its source such as
#   // Coverage: engine/src/phy/BP/ engine/src/phy/res/ShapeManager.cpp
# (folders, files or globs from the repository root, as git ls-files takes
# them; "// Coverage (name): ..." where one source builds several targets); a target
# that names none is reported over every engine, runtime and game file the
# fuzz program links. QOR_COV_SECONDS (default 20) is the fuzzing time per target,
# QOR_COV_RUNS (default: unlimited) caps the runs, QOR_JOBS the build jobs;
# QOR_COV_MISSED=1 also names the functions no input reached.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QOR_COV_BUILD:-build/cov}
seconds=${QOR_COV_SECONDS:-20}
runs=${QOR_COV_RUNS:--1}
jobs=${QOR_JOBS:-3}

# The coverage tools must match the compiler that wrote the mapping.
major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
profdata=$(command -v "llvm-profdata-$major" || command -v llvm-profdata)
cov=$(command -v "llvm-cov-$major" || command -v llvm-cov)

flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g0" -DCMAKE_C_FLAGS_DEBUG="-O1 -g0" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" \
  -DQOR_UNITY=ON -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_FUZZ=ON >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    if [ "$name" = kx_clip ]; then
      targets+=(kx_clip_zna kx_clip_znb kx_clip_znc kx_clip_znd)
    else
      targets+=("$name")
    fi
  done
fi
# Every target is one program (fuzz/qor_fuzz, linked as fuzz_<name>).
cmake --build "$build" -j "$jobs" --target fuzz_all

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export SDL_AUDIODRIVER=dummy
out="$build/fuzz/coverage"
mkdir -p "$out"
summary=()
for name in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$name"
  src="fuzz/$name.cpp"
  [[ $name == kx_clip_* ]] && src=fuzz/kx_clip.cpp
  work="$out/$name.corpus"
  rm -rf "$work" "$out/$name".*.profraw
  mkdir -p "$work"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  # The fuzzing run grows a corpus from the seeds; a second pass runs every
  # input of it once, so the profile counts what the corpus reaches.
  LLVM_PROFILE_FILE="$out/$name.fuzz.profraw" "$exe" -seed=1 -max_total_time="$seconds" \
    -runs="$runs" -print_final_stats=0 -artifact_prefix="$out/$name." "$work" "${seeds[@]}" >"$out/$name.log" 2>&1 \
    || echo "fuzz_$name stopped with an error: see $out/$name.log"
  LLVM_PROFILE_FILE="$out/$name.replay.profraw" "$exe" -runs=0 "$work" "${seeds[@]}" \
    >>"$out/$name.log" 2>&1 || true
  "$profdata" merge -sparse "$out/$name".*.profraw -o "$out/$name.profdata"
  # Only the reader's files: the lines "// Coverage: a/ b/" of the target
  # (or "// Coverage (name): ..." where one source builds several targets).
  prefixes=$(sed -n -e 's|^// Coverage: ||p' -e "s|^// Coverage ($name): ||p" "$src" | tr ' ' '\n' | sed '/^$/d')
  files=()
  if [ -n "$prefixes" ]; then
    while IFS= read -r p; do
      while IFS= read -r f; do files+=("$root/$f"); done < <(git ls-files -- "$p" | grep -E '\.(cpp|c|h|inl)$')
    done <<<"$prefixes"
  fi
  echo "== $name"
  report=$("$cov" report "$exe" -instr-profile="$out/$name.profdata" \
    -show-functions=false "${files[@]}" 2>/dev/null || true)
  if [ ${#files[@]} -eq 0 ]; then
    report=$("$cov" report "$exe" -instr-profile="$out/$name.profdata" \
      -ignore-filename-regex='(/usr/|/fuzz/|/tests/|/_deps/)' 2>/dev/null || true)
  fi
  echo "$report" | sed "s|$root/||"
  # QOR_COV_MISSED=1 names the functions of those files no input reached.
  if [ "${QOR_COV_MISSED:-0}" = 1 ] && [ ${#files[@]} -gt 0 ]; then
    echo "-- functions not reached:"
    "$cov" report -show-functions "$exe" -instr-profile="$out/$name.profdata" "${files[@]}" 2>/dev/null \
      | awk '$2 ~ /^[0-9]+$/ && $2 == $3 && $2 > 0 { print "   " $1 }' | c++filt
  fi
  total=$(echo "$report" | awk '$1 == "TOTAL" { print $7 }')
  summary+=("$(printf '%-24s %s' "$name" "${total:-?}")")
done
echo
echo "Functions reached (the reader's own files):"
printf '%s\n' "${summary[@]}"
