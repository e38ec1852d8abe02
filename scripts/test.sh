#!/usr/bin/env bash
# Sets the machine up, checks the format and the libraries' include order, builds everything and runs
# the whole test suite:
#   1. every test under AddressSanitizer + UndefinedBehaviorSanitizer (clang), with the fuzz targets;
#   2. the threaded tests again under ThreadSanitizer;
#   3. each fuzz target briefly on its seed corpus (scripts/fuzz_smoke.sh);
#   4. the other configurations (gcc with tests, fuzzers without tests, release), far enough to
#      catch what breaks only there;
#   5. each benchmark as a short smoke run.
# Each stage's wall-clock and CPU time is printed at the end.
# Usage: scripts/test.sh [ctest -R regex]
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage prints its name; its wall-clock time and its CPU time (user + system of every process it
# ran) go into the summary at the end, so growth shows where it went. The CPU time hardly depends on
# the machine's cores or on who else runs there: on a dedicated machine with N cores a stage that
# keeps them all busy lasts about CPU / N.
TIMES=""
STAGE=""
STAGE_START=$SECONDS
STAGE_CPU=0
TIMES_FILE=$(mktemp)
# CPU_NOW = CPU seconds of the finished child processes so far. "times" must run in this shell (in a
# command substitution it would count the substitution's own children); its second line reads
# "XmY.YYYs XmY.YYYs".
cpu_now() {
    times >"$TIMES_FILE"
    CPU_NOW=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$TIMES_FILE")
}
stage_end() {
    if [ -n "$STAGE" ]; then
        cpu_now
        TIMES+="
   $(printf '%6d s wall %7d s CPU' $((SECONDS - STAGE_START)) $((CPU_NOW - STAGE_CPU)))  $STAGE"
    fi
}
stage() {
    stage_end
    STAGE=$1
    STAGE_START=$SECONDS
    cpu_now
    STAGE_CPU=$CPU_NOW
    echo "== $1"
}
# Also when a stage fails: the summary then ends with the stage that stopped the run.
trap 'stage_end; echo "== stage times:$TIMES"; rm -f "$TIMES_FILE"' EXIT

stage "setup"
scripts/setup.sh

stage "format"
scripts/check_format.sh

stage "layers"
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
# Reports name their functions: the symbolizer of the clang in use (the setup script installs it).
if SYMBOLIZER=$(command -v llvm-symbolizer); then
    export ASAN_SYMBOLIZER_PATH=$SYMBOLIZER TSAN_SYMBOLIZER_PATH=$SYMBOLIZER
fi

stage "build: address + undefined sanitizers"
cmake -S . -B build/asan -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPEXARO_SANITIZE="address;undefined" \
    -DPEXARO_BUILD_FUZZERS=ON >/dev/null
cmake --build build/asan -j "$JOBS"

stage "tests: address + undefined sanitizers"
ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 600 "${FILTER[@]}"

stage "build: thread sanitizer (threaded tests)"
cmake -S . -B build/tsan -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPEXARO_SANITIZE=thread \
    -DPEXARO_ONLY_THREADED_TESTS=ON \
    -DPEXARO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/tsan -j "$JOBS" --target pexaro_threaded_tests

stage "tests: thread sanitizer"
ctest --test-dir build/tsan --output-on-failure -j "$JOBS" --timeout 600 -L threaded "${FILTER[@]}"

if [ ${#FILTER[@]} -gt 0 ]; then
    exit 0
fi

stage "fuzz smoke runs"
scripts/fuzz_smoke.sh build/asan "$JOBS"

# The configurations a developer reaches for besides CI's own trees, each far enough to catch what
# breaks only there. Configuring checks that every library a target links to exists in that
# configuration (the fuzz targets without tests; the release build of scripts/play.sh); the default
# compiler (gcc) with tests builds every library and program (target pexaro_code: no data baked),
# without optimisation or debug information, as that is all a compile check needs.
stage "build: other configurations (gcc with tests; fuzzers without tests; release)"
cmake -S . -B build/check-fuzzers -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPEXARO_BUILD_FUZZERS=ON -DPEXARO_BUILD_TESTS=OFF -DPEXARO_BUILD_BENCHMARKS=OFF >/dev/null
cmake -S . -B build/check-release -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_BUILD_TYPE=Release -DPEXARO_BUILD_TESTS=OFF -DPEXARO_BUILD_BENCHMARKS=OFF >/dev/null
cmake -S . -B build/check-gcc -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 >/dev/null
cmake --build build/check-gcc -j "$JOBS" --target pexaro_code

stage "benchmark smoke runs"
for exe in $(find build/asan/bench -maxdepth 1 -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort); do
    echo "-- $(basename "$exe")"
    "$exe" --benchmark_min_time=0.01 >/dev/null
done

echo "== all tests passed"
