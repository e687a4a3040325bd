#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a given time on its corpus, then prints
# per target the executions, the coverage, the slowest corpus input and any finding.
# Usage: fuzz/run.sh [seconds per target] [target ...]
#   Targets: recording recording_payload event_record image_block data_store dispatch
#   event_sequence streaming_reply servlet_wire record_readers media_ranges (default: all).
#   Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_CORPUS_DIR (default
#   $FUZZ_BUILD_DIR/fuzz-corpus), FUZZ_TIMEOUT (seconds one input may take, default 1),
#   FUZZ_SKIP_BUILD=1 to use the targets as built.
# Findings (crash-*, leak-*, timeout-*, oom-*) are written to $FUZZ_CORPUS_DIR/findings; the run
# fails when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(recording recording_payload event_record image_block data_store dispatch
        event_sequence streaming_reply servlet_wire record_readers media_ranges)
fi
build_dir=${FUZZ_BUILD_DIR:-$root/build-fuzz}
corpus_dir=${FUZZ_CORPUS_DIR:-$build_dir/fuzz-corpus}
timeout=${FUZZ_TIMEOUT:-1}

if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
    "$root/scripts/install-deps.sh"
    CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DOMBREVIA_BUILD_FUZZ=ON \
        -DOMBREVIA_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build_dir" --target fuzz_all
fi

rm -rf "$corpus_dir/seeds"
"$build_dir/fuzz/fuzz_seed_writer" "$corpus_dir/seeds"
mkdir -p "$corpus_dir/findings" "$corpus_dir/tmp"
# The targets' temporary files, including any a crashed run could not remove.
export TMPDIR="$corpus_dir/tmp"

export QT_QPA_PLATFORM=offscreen
# Leaks are findings here, whatever the caller set for its tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for target in "${targets[@]}"; do
    binary="$build_dir/fuzz/fuzz_$target"
    work="$corpus_dir/$target"
    log="$corpus_dir/$target.log"
    mkdir -p "$work"
    echo "== fuzz_$target: ${seconds}s"
    status=0
    "$binary" "$work" "$corpus_dir/seeds/$target" -dict="$root/fuzz/recording.dict" \
        -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
        -malloc_limit_mb=1024 -print_final_stats=1 \
        -artifact_prefix="$corpus_dir/findings/$target-" >"$log" 2>&1 || status=$?
    grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
    # The slowest input of the corpus, each run once.
    "$binary" -runs=1 "$work"/* 2>&1 | sed -n 's/^Executed \(.*\) in \([0-9]*\) ms$/\2 \1/p' |
        sort -n | tail -1 | awk '{print "slowest corpus input: " $1 " ms (" $2 ")"}' || true
    if [ $status -ne 0 ]; then
        echo "fuzz_$target FAILED (exit $status); the end of $log:"
        tail -40 "$log"
        failed=1
    fi
done
exit $failed
