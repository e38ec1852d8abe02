#!/usr/bin/env bash
# Sets the machine up, checks the format and the libraries' include order, builds everything and runs
# the whole test suite:
#   1. every test under AddressSanitizer + UndefinedBehaviorSanitizer (clang), with the fuzz targets;
#   2. the threaded tests again under ThreadSanitizer;
#   3. each fuzz target briefly on its seed corpus, and each benchmark as a short smoke run.
# Usage: scripts/test.sh [ctest -R regex]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

scripts/setup.sh

echo "== format"
scripts/check_format.sh

echo "== layers"
scripts/check_layers.py --self-test
scripts/check_layers.py

JOBS=${PEXARO_JOBS:-$(nproc)}
FILTER=()
if [ $# -gt 0 ]; then
    FILTER=(-R "$1")
fi

# Headless everywhere: no display, no sound card needed.
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export ALSOFT_DRIVERS=null
export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

echo "== build: address + undefined sanitizers"
cmake -S . -B build/asan -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPEXARO_SANITIZE="address;undefined" \
    -DPEXARO_BUILD_FUZZERS=ON >/dev/null
cmake --build build/asan -j "$JOBS"

echo "== tests: address + undefined sanitizers"
ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 600 "${FILTER[@]}"

echo "== build: thread sanitizer (threaded tests)"
cmake -S . -B build/tsan -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPEXARO_SANITIZE=thread \
    -DPEXARO_ONLY_THREADED_TESTS=ON \
    -DPEXARO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/tsan -j "$JOBS" --target pexaro_threaded_tests

echo "== tests: thread sanitizer"
ctest --test-dir build/tsan --output-on-failure -j "$JOBS" --timeout 600 -L threaded "${FILTER[@]}"

if [ ${#FILTER[@]} -gt 0 ]; then
    exit 0
fi

echo "== fuzz smoke runs"
if [ -f build/asan/fuzzers.txt ]; then
    while IFS='|' read -r name corpus; do
        [ -n "$name" ] || continue
        exe=$(find build/asan -type f -name "$name" -perm -u+x | head -n 1)
        work=build/asan/fuzz-corpus/$name
        mkdir -p "$work"
        echo "-- $name"
        # Seeds stay read-only in the repo; new inputs go to the build folder.
        "$exe" -max_total_time="${PEXARO_FUZZ_SECONDS:-10}" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=0 "$work" "$ROOT/$corpus" 2>&1 | tail -n 3
    done < build/asan/fuzzers.txt
fi

echo "== benchmark smoke runs"
for exe in $(find build/asan/bench -maxdepth 1 -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort); do
    echo "-- $(basename "$exe")"
    "$exe" --benchmark_min_time=0.01 >/dev/null
done

echo "== all tests passed"
