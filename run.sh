#!/usr/bin/env bash
# Builds everything in Release (engine, tools, benchmarks, program) and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh --bench

# The same compiler as ./test.sh, so what the tests passed is what runs.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j "$(nproc)"
# The program: in a window when a display is present, headless otherwise
# (see "Running the program" in README.md for the options passed on).
exec build/release/game/qorhockey "$@"
