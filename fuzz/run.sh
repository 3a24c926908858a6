#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60), starting from its seed
# corpus in tests/fuzz/<target>/. Any finding (a crash, a sanitizer report, a leak, a timeout, an
# out-of-memory) fails the script; the input is left in the work folder, named after the finding.
#
# Usage: fuzz/run.sh [SECONDS]
#   UNTRA_FUZZ_BUILD_DIR  build folder (default: build-fuzz in the checkout)
#   UNTRA_FUZZ_WORK       work folder with the grown corpora and the findings (default: a new temporary one)
#   UNTRA_FUZZ_JOBS       parallel fuzzing processes per target (default 1)
#   UNTRA_BUILD_JOBS      parallel compile jobs (default: the number of processors)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
untra_ensure_packages clang libfuzzer-14-dev

seconds=${1:-60}
build=${UNTRA_FUZZ_BUILD_DIR:-$root/build-fuzz}
work=${UNTRA_FUZZ_WORK:-}
own_work=0
if [ -z "$work" ]; then work=$(mktemp -d); own_work=1; fi
jobs=${UNTRA_FUZZ_JOBS:-1}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUNTRA_BUILD_FUZZERS=ON \
    -DUNTRA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"${UNTRA_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target fuzz_loader fuzz_options fuzz_run

failed=0
for target in loader options run; do
    dir="$work/$target"
    mkdir -p "$dir/corpus" "$dir/findings"
    status=0
    parallel=()
    [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
    # The first folder takes the new inputs; the seeds in the checkout are only read. With -jobs the
    # workers write their logs (fuzz-N.log) into the work folder.
    (cd "$dir" && "$build/fuzz/fuzz_$target" corpus "$root/tests/fuzz/$target" -max_total_time="$seconds" \
        -timeout=20 -rss_limit_mb=2048 -max_len=4096 -artifact_prefix=findings/ -print_final_stats=1 \
        "${parallel[@]}" >log.txt 2>&1) || status=$?
    for log in "$dir"/fuzz-*.log; do [ -e "$log" ] && cat "$log" >>"$dir/log.txt"; done
    runs=$(grep -h '^stat::number_of_executed_units' "$dir/log.txt" | awk '{s += $2} END {print s + 0}')
    findings=$(find "$dir/findings" -type f | wc -l)
    echo "fuzz_$target: $runs executions in $seconds s, $findings findings (status $status)"
    if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
        failed=1
        grep -h -A30 'ERROR:\|runtime error\|property broken' "$dir/log.txt" | head -60 || true
        find "$dir/findings" -type f
    fi
done
if [ "$failed" -eq 0 ] && [ "$own_work" -eq 1 ]; then
    rm -rf "$work"
else
    echo "work folder: $work"
fi
exit "$failed"
