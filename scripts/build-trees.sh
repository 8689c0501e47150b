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

# build-asan/: the tests and the libFuzzer programs built by clang with
# AddressSanitizer, UndefinedBehaviorSanitizer (fatal) and the fuzzer's
# coverage, shared by the sanitizer and fuzzing stages so the framework is
# compiled once for both. No hosting test (it would compile the framework once
# more). The sanitizer runtime is a shared library (one runtime for every
# library in the process), found through the programs' run path. Our warning
# set is written for GCC (clang does not know some of its options), and the
# GCC trees hold the code to it, so warnings do not fail this tree.
KORVANE_SANITIZER_TREE="$KORVANE_ROOT/build-asan"

korvane_sanitizer_runtime() { clang++ -print-file-name=libclang_rt.asan-x86_64.so; }

korvane_configure_sanitizer() {
    local flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    flags="$flags -O1 -g -Wno-unknown-warning-option"
    local runtime_dir
    runtime_dir=$(dirname "$(korvane_sanitizer_runtime)")
    CC=clang CXX=clang++ cmake -S "$KORVANE_ROOT" -B "$KORVANE_SANITIZER_TREE" -DCMAKE_BUILD_TYPE=Debug \
        -DKORVANE_FUZZ=ON -DKORVANE_BUILD_HOST_TEST=OFF -DKORVANE_WARNINGS_AS_ERRORS=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-shared-libasan -Wl,-rpath,$runtime_dir" >/dev/null
}

# korvane_build TREE [TARGET...]: everything, or just the named targets.
korvane_build() {
    local tree=$1; shift
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake --build "$tree" -j"$KORVANE_JOBS" "${targets[@]}"
}
