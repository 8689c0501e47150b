#!/usr/bin/env bash
# The analysis snapshot exchange under ThreadSanitizer: a reader thread
# hammers the exchange while a writer publishes. The exchange is free of the
# framework, so this builds one small file and takes seconds.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
OUT="$ROOT/build-tsan"
mkdir -p "$OUT"

"${CXX:-g++}" -std=c++20 -O1 -g -fsanitize=thread -fno-omit-frame-pointer \
    -Wall -Wextra -Werror -I"$ROOT" -I"$ROOT/engine" \
    "$ROOT/tests/plugin/tsan/SnapshotRaceMain.cpp" -o "$OUT/snapshot_race"

# halt_on_error makes any race report fail the stage, not just print.
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$OUT/snapshot_race"
