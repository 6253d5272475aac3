#!/usr/bin/env bash
# Builds everything in Release (engine, tools, benchmarks, program) and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh --bench

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j "$(nproc)"
# The program: in a window when a display is present, headless otherwise
# (see "Running the program" in README.md for the options passed on).
exec build/release/game/qorhockey "$@"
