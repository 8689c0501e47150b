# Sourced by korvane.sh, tests/run_all.sh and windows/check.sh: the two build
# trees and how they are configured, so the commands that share a tree never
# configure it differently (which would rebuild it from scratch).
#
#   build/          Debug: framework assertions, every test program and the host
#                   that loads the built plug-ins
#   build-release/  Release: the plug-ins and the renderer users get (./korvane.sh
#                   build and demo), and the test programs run against them
#
# Framework assertions are logged in both (KORVANE_LOG_ASSERTIONS, on by
# default). The hosting test program compiles the framework once more, so only
# the Debug tree builds it; it loads the Release plug-ins too.

KORVANE_ROOT=${KORVANE_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
KORVANE_DEBUG_TREE="$KORVANE_ROOT/build"
KORVANE_RELEASE_TREE="$KORVANE_ROOT/build-release"
KORVANE_JOBS=${KORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}

# ccache keys on paths relative to the source tree, so any clone or build
# folder reuses the same cache.
export CCACHE_BASEDIR="$KORVANE_ROOT"
export CCACHE_NOHASHDIR=1

korvane_configure_debug() {
    cmake -S "$KORVANE_ROOT" -B "$KORVANE_DEBUG_TREE" -DCMAKE_BUILD_TYPE=Debug -DKORVANE_BUILD_HOST_TEST=ON >/dev/null
}

korvane_configure_release() {
    cmake -S "$KORVANE_ROOT" -B "$KORVANE_RELEASE_TREE" -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_HOST_TEST=OFF >/dev/null
}

# korvane_build TREE [TARGET...]: everything, or just the named targets.
korvane_build() {
    local tree=$1; shift
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake --build "$tree" -j"$KORVANE_JOBS" "${targets[@]}"
}
