#!/usr/bin/env bash
# Fails, naming the files, when any C++ source differs from what .clang-format makes of it.
# Usage: scripts/check_format.sh [--fix]   (--fix rewrites the files in place)
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
[ ${#files[@]} -gt 0 ] || exit 0

if [ "${1:-}" = "--fix" ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 32 clang-format -i
    exit 0
fi

# One clang-format per 200 files: starting a process per file cost more than the check itself. It
# names each file it would change in its warnings ("file:line:col: error: ...").
status=0
out=$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 200 clang-format --dry-run -Werror 2>&1) ||
    status=$?
bad=$(sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: .*/\1/p' <<<"$out" | sort -u)
if [ -n "$bad" ]; then
    echo "format: these files differ from .clang-format (scripts/check_format.sh --fix mends them):"
    echo "$bad" | sed 's/^/  /'
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "format: clang-format failed:"
    echo "$out" | tail -n 20
    exit 1
fi
