#!/usr/bin/env bash
# Fuzzes the processor's state restore and the renderer's command line with
# libFuzzer for a bounded time each, under AddressSanitizer and
# UndefinedBehaviorSanitizer, with framework assertions logged. Fails on any
# crash, sanitizer report, assertion or broken invariant (see
# tests/fuzz/StateFuzzer.cpp and tests/fuzz/OptionsFuzzer.cpp).
#
# Builds in the sanitizer tree (build-asan, scripts/build-trees.sh), which the
# sanitizer stage then reuses. FUZZ_SECONDS bounds the state run (default 45),
# FUZZ_OPTIONS_SECONDS the command-line run (default 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/build-trees.sh
BUILD="$KORVANE_SANITIZER_TREE"
SECONDS_TO_FUZZ=${FUZZ_SECONDS:-45}
OPTIONS_SECONDS=${FUZZ_OPTIONS_SECONDS:-20}

korvane_configure_sanitizer
korvane_build "$BUILD" state_fuzzer options_fuzzer
ASAN_RUNTIME=$(korvane_sanitizer_runtime)

# fuzz TARGET SECONDS SEED_CORPUS: seeds stay untouched in the repository; new
# inputs go to a work corpus in the build tree.
fuzz() {
    local target=$1 seconds=$2 seeds=$3
    local fuzzer work
    fuzzer="$(find "$BUILD" -type f -name "$target" -perm -u+x | head -n 1)"
    work="$BUILD/fuzz-work/$target"
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
    echo "==> $target for $seconds s"
    LD_PRELOAD="$ASAN_RUNTIME" ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        "$work/corpus" "$seeds"
}

fuzz state_fuzzer "$SECONDS_TO_FUZZ" "$KORVANE_ROOT/tests/fuzz/corpus"
fuzz options_fuzzer "$OPTIONS_SECONDS" "$KORVANE_ROOT/tests/fuzz/options-corpus"
