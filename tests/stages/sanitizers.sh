#!/usr/bin/env bash
# The test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (leaks reported, undefined behaviour fatal):
# engine, processor, look-and-feel, editor, the renderer run as a program,
# the snapshot tool and the fuzzing seeds. The hosting tests stay in the
# regular run; they would compile the framework once more.
#
# The allocation-counting tests skip here: the sanitizer brings its own
# allocator, and they run in the regular build.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD="$ROOT/build-asan"
JOBS=$(nproc 2>/dev/null || echo 2)
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BUILD_HOST_TEST=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target \
    engine_tests analysis_tests plugin_tests style_tests editor_tests \
    korvane-render render_tests korvane-snapshot state_fuzz_replay options_fuzz_replay

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$BUILD" -j"$JOBS" --output-on-failure -L "engine|analysis|plugin|style|editor|tools|fuzz"
