#!/usr/bin/env bash
# One entry point for users and CI:
#   ./korvane.sh demo   install what is missing, build, render the built-in demo
#   ./korvane.sh test   install what is missing, build, run every test
#   ./korvane.sh build  install what is missing and build the plug-ins (Release)
#   ./korvane.sh bench  build and run the benchmarks (Release)
set -euo pipefail

cd "$(dirname "$0")"
ROOT=$PWD
JOBS=$(nproc 2>/dev/null || echo 2)

# Debian 12 packages the build and the tests need.
PACKAGES=(g++ make cmake pkg-config ccache juce-modules-source libxcursor-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth x11-utils fonts-liberation2 fonts-inconsolata
          clang libclang-rt-14-dev valgrind libfftw3-dev
          python3-mido)

install_packages() {
    "$ROOT/scripts/install-packages.sh" "${PACKAGES[@]}"
}

# ccache keys on paths relative to the source tree, so any clone or build
# folder reuses the same cache.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1

configure_and_build() {   # build-dir build-type [extra cmake args...]
    local dir=$1 type=$2; shift 2
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
    cmake --build "$dir" -j"$JOBS"
}

print_artefacts() {
    local art="$1/Korvane_artefacts/$2"
    echo
    echo "Plug-ins built:"
    echo "  VST3:       $art/VST3/Korvane.vst3"
    echo "  LV2:        $art/LV2/Korvane.lv2"
    echo "  Standalone: $art/Standalone/Korvane"
    echo "Install for this user:"
    echo "  mkdir -p ~/.vst3 ~/.lv2 && cp -r \"$art/VST3/Korvane.vst3\" ~/.vst3/ && cp -r \"$art/LV2/Korvane.lv2\" ~/.lv2/"
}

cmd=${1:-}
case "$cmd" in
    build)
        install_packages
        configure_and_build "$ROOT/build-release" Release -DKORVANE_BUILD_HOST_TEST=OFF
        print_artefacts "$ROOT/build-release" Release
        ;;
    demo)
        install_packages
        configure_and_build "$ROOT/build-release" Release -DKORVANE_BUILD_HOST_TEST=OFF
        print_artefacts "$ROOT/build-release" Release
        echo
        # A missing renderer after the build is a failure, not a skipped step.
        exec "$ROOT/build-release/tools/render/korvane-render" --demo "${2:-$ROOT/korvane-demo}"
        ;;
    test)
        install_packages
        exec "$ROOT/tests/run_all.sh"
        ;;
    bench)
        install_packages
        configure_and_build "$ROOT/build-bench" Release -DKORVANE_BUILD_BENCH=ON -DKORVANE_BUILD_HOST_TEST=OFF
        exec "$ROOT/bench/run.sh" "$ROOT/build-bench"
        ;;
    *)
        sed -n '2,6p' "$0"
        exit 2
        ;;
esac
