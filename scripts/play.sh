#!/usr/bin/env bash
# Sets the machine up, builds the game and its data, and starts it. Arguments go to pexaro.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPEXARO_BUILD_TESTS=OFF -DPEXARO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release
exec build/release/game/pexaro "$@"
