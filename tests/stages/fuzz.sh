#!/usr/bin/env bash
# Fuzzes the processor's state restore with libFuzzer for a bounded time,
# under AddressSanitizer and UndefinedBehaviorSanitizer, with framework
# assertions turned into crashes. Fails on any crash, sanitizer report,
# assertion or broken invariant (see tests/fuzz/StateFuzzer.cpp).
#
# A separate clang build tree that compiles only the fuzz target and the
# shared plug-in code it needs. FUZZ_SECONDS bounds the run (default 45).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD="$ROOT/build-fuzz"
SECONDS_TO_FUZZ=${FUZZ_SECONDS:-45}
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
cmake --build "$BUILD" -j"$JOBS" --target state_fuzzer

FUZZER="$(find "$BUILD" -type f -name state_fuzzer -perm -u+x | head -n 1)"
WORK="$BUILD/fuzz-work"
rm -rf "$WORK" && mkdir -p "$WORK/corpus" "$WORK/artifacts"

# Seeds stay untouched in the repository; new inputs go to the work corpus.
LD_PRELOAD="$ASAN_RUNTIME" ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
"$FUZZER" -max_total_time="$SECONDS_TO_FUZZ" -timeout=10 -rss_limit_mb=4096 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$WORK/artifacts/" \
    "$WORK/corpus" "$ROOT/tests/fuzz/corpus"
