#!/usr/bin/env bash
# Builds every test and every fuzz target in one clang tree with
# AddressSanitizer and UBSan, runs the tests through CTest, then gives each
# fuzz target a short smoke run. One tree compiles the engine once for both.
# Then every test runs once more in an optimised tree (-O2, NDEBUG, no
# sanitizers), the engine as users run it: undefined behaviour that the
# sanitized build happens to keep right, and code that leans on the
# sanitizer's allocator, show there.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
# The layout first: it takes seconds, and a file laid out otherwise fails
# before the long build.
bash scripts/format-check.sh

# QOR_JOBS caps the parallel jobs on a shared machine.
jobs=${QOR_JOBS:-$(nproc)}
# CTest runs one test program more than there are jobs: the network and
# remote-debugging suites spend most of their time waiting on a peer's
# time-out (a server refusing, a talker giving up), and on two cores such a
# wait would otherwise leave a core idle for its whole length.
test_jobs=$((jobs + 1))
# The engine service needs an open sound device to start; CI has no sound card.
export SDL_AUDIODRIVER=dummy
# The software GL driver keeps its worker thread per core. With the game's
# tests split into several CTest entries, rasterising in the drawing thread
# alone (LP_NUM_THREADS=0) saves nothing (measured on two cores: 1154
# processor seconds instead of 1113 for the sanitized tests, 579 instead of
# 574 for the optimised ones); before the split it also left the game's
# test program running alone on one core at the end of each pass.
fuzz_seconds=${QOR_FUZZ_SECONDS:-5}
build=build/check

# Both trees compile their files in batches, several to a translation unit
# (QOR_UNITY), which cuts most of the time a build costs on two cores. A file
# that leans on what a neighbour includes shows in a default configure, which
# compiles file by file. The tests run on the fuzz targets' coverage
# instrumentation; comparison tracing, which makes every compare a call, is
# left out (the smoke runs are short; see fuzz/README.md for long runs).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DQOR_UNITY=ON \
  -DQOR_SANITIZE=ON -DQOR_BUILD_TESTS=ON -DQOR_BUILD_FUZZ=ON -DQOR_FUZZ_TRACE_CMP=OFF >/dev/null
cmake --build "$build" -j "$jobs"

# intercept_tls_get_addr=0: the leak checker's record of dynamically loaded
# libraries' thread-local blocks (the GL driver's, here) takes a block whose
# address happens to lie 16 bytes into a page for one laid out the way old C
# libraries did, reads the words before it as a range to scan, and its
# stop-the-world thread then dies on that range at exit ("Tracer caught
# signal 11") after every test has passed. Without the record those blocks
# are ordinary heap blocks to it: a root fewer, so a real leak still shows.
# Stack use after return is caught too: a test that hands a long-lived
# object a pointer to its own locals is otherwise found only by chance.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
set +e
ctest --test-dir "$build" --output-on-failure -j "$test_jobs" 2>&1 | tee "$build/ctest.log"
ctest_rc=${PIPESTATUS[0]}
set -e
[ "$ctest_rc" -eq 0 ] || { echo "tests failed"; exit "$ctest_rc"; }

# ThreadSanitizer: the sound tests, where the main thread meets the audio
# thread, in a small tree of their own, compiled in batches like the others.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DQOR_UNITY=ON -DQOR_TSAN=ON -DQOR_BUILD_TESTS=ON >/dev/null
cmake --build "$tsan" -j "$jobs" --target test_snd >"$tsan/build.log" 2>&1 || { tail -n 40 "$tsan/build.log"; echo "tsan build failed"; exit 1; }
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$tsan/engine/tests/test_snd" >"$tsan/test_snd.log" 2>&1 \
  || { tail -n 80 "$tsan/test_snd.log"; echo "tsan: sound tests failed"; exit 1; }
echo "tsan: sound tests ran clean"

# Fuzz smoke runs: each libFuzzer target for a few seconds over its seeds.
# Each run is single-threaded, so as many run at once as there are jobs; a
# failed run leaves a marker beside its log, read once all have ended.
fuzz_one() {
  local exe=$1 name=${1##*/fuzz_}
  local work="$build/fuzz/corpus-work/$name"
  mkdir -p "$work"
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  "$exe" -max_total_time="$fuzz_seconds" "${smoke_limits[@]}" -print_final_stats=0 "$work" "${seeds[@]}" \
    >"$build/fuzz/$name.log" 2>&1 || touch "$build/fuzz/$name.failed"
}
rm -f "$build"/fuzz/*.failed
# The smoke runs share a budget of wall time (QOR_FUZZ_BUDGET seconds, 100
# unless set): as targets are added each gets a little less, down to 1 s,
# so the whole run stays within its time as the code grows. A smoke run
# proves each target starts, replays its seeds and mutates them for a while;
# the long runs that find faults are fuzz/README.md's.
# libFuzzer counts its time in whole seconds and stops only past the
# limit, so a 1 s run lasts 2: the budgeted runs also stop after
# QOR_FUZZ_RUNS inputs (500 unless set, about what a 2 s run of a slow
# target tries). They leave the leak check to the end of the run: libFuzzer
# otherwise scans the whole heap after every input that kept a block (a name
# interned, a pool grown), which took most of a smoke run's time; a leak
# still fails the run at its end. Their random mutations use a fixed seed
# (QOR_FUZZ_SEED, 1 unless set), so a run's verdict follows the code, not
# chance.
smoke_limits=()
targets=$(ls "$build"/fuzz/fuzz_* 2>/dev/null | wc -l)
if [ "$targets" -gt 0 ] && [ -z "${QOR_FUZZ_SECONDS:-}" ]; then
  share=$(( ${QOR_FUZZ_BUDGET:-100} * jobs / targets ))
  [ "$share" -lt "$fuzz_seconds" ] && fuzz_seconds=$share
  [ "$fuzz_seconds" -lt 1 ] && fuzz_seconds=1
  smoke_limits=(-runs="${QOR_FUZZ_RUNS:-500}" -detect_leaks=0 -seed="${QOR_FUZZ_SEED:-1}")
fi
fuzzed=0
for exe in "$build"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzz: ${exe##*/fuzz_} (${fuzz_seconds}s)"
  fuzz_one "$exe" &
  fuzzed=$((fuzzed + 1))
done
wait
failed=0
for marker in "$build"/fuzz/*.failed; do
  [ -e "$marker" ] || continue
  name=$(basename "$marker" .failed)
  tail -n 60 "$build/fuzz/$name.log"
  echo "fuzz target $name failed"
  failed=1
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzz: $fuzzed targets ran clean"

# The optimised pass: the tests only (no fuzz targets, no benchmarks), the
# compiler that run.sh ships with.
opt=build/opt
cmake -S . -B "$opt" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g0 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -g0 -DNDEBUG" \
  -DQOR_BUILD_TESTS=ON -DQOR_PLAIN_TEST_BODIES=ON -DQOR_UNITY=ON >/dev/null
cmake --build "$opt" -j "$jobs" >"$opt/build.log" 2>&1 || { tail -n 60 "$opt/build.log"; echo "optimised build failed"; exit 1; }
set +e
ctest --test-dir "$opt" --output-on-failure -j "$test_jobs" 2>&1 | tee "$opt/ctest.log"
ctest_rc=${PIPESTATUS[0]}
set -e
[ "$ctest_rc" -eq 0 ] || { echo "optimised build: tests failed"; exit "$ctest_rc"; }

# The closing line CI reads: one CTest summary over both passes (each has
# passed in full to get here).
summary() { grep -E 'tests passed|tests failed' "$1" | tail -n 1 | sed -E 's/.* out of ([0-9]+).*/\1/'; }
total=$(( $(summary "$build/ctest.log") + $(summary "$opt/ctest.log") ))
echo "100% tests passed, 0 tests failed out of $total"
