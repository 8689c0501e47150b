#!/usr/bin/env bash
# Builds the test configuration and runs every test. Called by ./korvane.sh test.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc 2>/dev/null || echo 2)
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1

# Debug build: framework assertions are live and reported on stderr.
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$ROOT/build" -j"$JOBS"

status=0
ctest --test-dir "$ROOT/build" -j"$JOBS" --output-on-failure || status=$?

# Extra stages (sanitizers, fuzzing) add themselves here as scripts.
for stage in "$ROOT"/tests/stages/*.sh; do
    [ -e "$stage" ] || continue
    echo "==> $(basename "$stage")"
    bash "$stage" || status=1
done

exit $status
