#!/usr/bin/env bash
# Runs every fuzz target of a build briefly on its seed corpus, JOBS at a time, and prints one line
# per target in a fixed order. Each run is repeatable: a fixed seed, a fixed number of runs, a fresh
# working corpus, so two runs of the same code print the same lines. Findings (crash, leak, timeout
# files) go to BUILD/fuzz-artifacts, and each is printed with the command that reproduces it.
# Usage: scripts/fuzz_smoke.sh BUILD [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=$(realpath "${1:?build folder}")
JOBS=${2:-$(nproc)}
LIST=$BUILD/fuzzers.txt
[ -f "$LIST" ] || { echo "fuzz: no $LIST (configure with -DPEXARO_BUILD_FUZZERS=ON)"; exit 1; }

ART=$BUILD/fuzz-artifacts
LOGS=$BUILD/fuzz-logs
WORK=$BUILD/fuzz-corpus
rm -rf "$ART" "$LOGS" "$WORK"
mkdir -p "$ART" "$LOGS" "$WORK"

# One target: name|seed corpus|runs.
run_one() {
    local name=$1 corpus=$2 runs=$3
    local exe
    exe=$(find "$BUILD" -type f -name "$name" -perm -u+x | head -n 1)
    if [ -z "$exe" ]; then
        echo "missing executable" >"$LOGS/$name.log"
        echo 1 >"$LOGS/$name.rc"
        return
    fi
    mkdir -p "$WORK/$name" "$ART/$name"
    # Seeds stay read-only in the repo; new inputs go to the build folder's working corpus.
    local rc=0
    # -reload=0: the working corpus is not read again on a timer. No address randomisation: compared
    # pointers feed the mutations, and with it two runs of the same code part after a few inputs.
    $NOASLR "$exe" -seed=1 -runs="$runs" -reload=0 -purge_allocator_interval=-1 -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$ART/$name/" "$WORK/$name" "$ROOT/$corpus" >"$LOGS/$name.log" 2>&1 || rc=$?
    echo "$rc" >"$LOGS/$name.rc"
}
# Targets that draw use Mesa's software rasteriser on one thread: its threads would make the
# allocations, and so the run, depend on timing.
export LP_NUM_THREADS=0
NOASLR=""
if setarch -R true 2>/dev/null; then
    NOASLR="setarch -R"
else
    echo "fuzz: this machine refuses to turn address randomisation off: runs may differ between machines"
fi
export -f run_one
export BUILD ROOT ART LOGS WORK NOASLR

grep -v '^$' "$LIST" | tr '|' '\t' |
    xargs -P "$JOBS" -L 1 bash -c 'run_one "$1" "$2" "$3"' _ 2>/dev/null || true

failed=0
while IFS='|' read -r name corpus runs; do
    [ -n "$name" ] || continue
    rc=$(cat "$LOGS/$name.rc" 2>/dev/null || echo 1)
    if [ "$rc" = 0 ]; then
        # The counts libFuzzer ends with; speed and memory vary from machine to machine, so they
        # are left out.
        stats=$(grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$LOGS/$name.log" |
            grep -v peak_rss | sed 's/^stat:://; s/: */=/' | tr '\n' ' ')
        cov=$(grep -oE 'DONE +cov: [0-9]+ ft: [0-9]+' "$LOGS/$name.log" | tail -n 1 | sed 's/DONE *//')
        echo "-- $name: ok, $cov ${stats% }"
    else
        failed=1
        echo "-- $name: FAILED (exit $rc)"
        tail -n 40 "$LOGS/$name.log" | sed 's/^/   /'
        exe=$(find "$BUILD" -type f -name "$name" -perm -u+x | head -n 1)
        for f in "$ART/$name"/*; do
            [ -e "$f" ] || continue
            echo "   reproduce: ASAN_OPTIONS=${ASAN_OPTIONS:-} UBSAN_OPTIONS=${UBSAN_OPTIONS:-} $NOASLR $exe $f"
        done
    fi
done <"$LIST"
exit $failed
