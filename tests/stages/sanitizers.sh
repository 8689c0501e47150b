#!/usr/bin/env bash
# The test suite again, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer (leaks reported, undefined behaviour fatal):
# engine, processor, look-and-feel, editor, the renderer run as a program,
# the snapshot tool and the fuzzing seeds. The hosting tests stay in the
# regular runs; they would compile the framework once more.
#
# The sanitizer tree (build-asan) is shared with the fuzzing stage, so the
# framework is compiled once for both. The allocation-counting tests skip
# here: the sanitizer brings its own allocator, and they run in the regular
# builds.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/build-trees.sh

korvane_configure_sanitizer
korvane_build "$KORVANE_SANITIZER_TREE" \
    engine_tests plugin_tests style_tests editor_tests \
    korvane-render render_tests korvane-snapshot state_fuzz_replay options_fuzz_replay

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$KORVANE_SANITIZER_TREE" -j"$KORVANE_JOBS" --output-on-failure -L "engine|plugin|style|editor|tools|fuzz"
