#!/usr/bin/env bash
# Fuzzes the processor's state restore and the renderer's command line with
# libFuzzer for a bounded time each, under AddressSanitizer and
# UndefinedBehaviorSanitizer, with framework assertions turned into crashes.
# Fails on any crash, sanitizer report, assertion or broken invariant (see
# tests/fuzz/StateFuzzer.cpp and tests/fuzz/OptionsFuzzer.cpp).
#
# A separate clang build tree that compiles only the fuzz targets and the
# shared plug-in code they need. FUZZ_SECONDS bounds the state run (default
# 45), FUZZ_OPTIONS_SECONDS the command-line run (default 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD="$ROOT/build-fuzz"
SECONDS_TO_FUZZ=${FUZZ_SECONDS:-45}
OPTIONS_SECONDS=${FUZZ_OPTIONS_SECONDS:-20}
JOBS=$(nproc 2>/dev/null || echo 2)
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1

SANITIZERS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# Our warning set is written for GCC; clang does not know some of its options.
FLAGS="$SANITIZERS -O1 -g -DJUCE_LOG_ASSERTIONS=1 -Wno-unknown-warning-option"

# The sanitizer runtime as a shared library, preloaded when the fuzzer runs,
# so every library in the process allocates through the one runtime.
ASAN_RUNTIME="$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)"
LINK_FLAGS="-shared-libasan"

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug \
    -DKORVANE_FUZZ=ON -DKORVANE_BUILD_HOST_TEST=OFF \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LINK_FLAGS" >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target state_fuzzer options_fuzzer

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

fuzz state_fuzzer "$SECONDS_TO_FUZZ" "$ROOT/tests/fuzz/corpus"
fuzz options_fuzzer "$OPTIONS_SECONDS" "$ROOT/tests/fuzz/options-corpus"
