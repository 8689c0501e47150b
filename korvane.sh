#!/usr/bin/env bash
# One entry point for users and CI:
#   ./korvane.sh demo   install what is missing, build, render the built-in demo
#   ./korvane.sh test   install what is missing, build, run every test
#   ./korvane.sh build  install what is missing and build the plug-ins (Release)
#   ./korvane.sh bench  build and run the benchmarks (Release)
set -euo pipefail

cd "$(dirname "$0")"
ROOT=$PWD

# Debian 12 packages the build and the tests need.
PACKAGES=(g++ make cmake pkg-config ccache juce-modules-source libxcursor-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth x11-utils fonts-liberation2 fonts-inconsolata
          clang libclang-rt-14-dev valgrind libfftw3-dev
          python3-mido)

install_packages() {
    "$ROOT/scripts/install-packages.sh" "${PACKAGES[@]}"
}

# The build trees and their settings, shared with the test run.
source "$ROOT/scripts/build-trees.sh"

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
        korvane_configure_release
        korvane_build "$KORVANE_RELEASE_TREE" korvane_products
        print_artefacts "$KORVANE_RELEASE_TREE" Release
        ;;
    demo)
        # Only what the demo needs: the plug-ins and the renderer, not the tests.
        install_packages
        korvane_configure_release
        korvane_build "$KORVANE_RELEASE_TREE" korvane_products
        print_artefacts "$KORVANE_RELEASE_TREE" Release
        echo
        # A missing renderer after the build is a failure, not a skipped step.
        exec "$KORVANE_RELEASE_TREE/tools/render/korvane-render" --demo "${2:-$ROOT/korvane-demo}"
        ;;
    test)
        install_packages
        exec "$ROOT/tests/run_all.sh"
        ;;
    bench)
        install_packages
        cmake -S "$ROOT" -B "$ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_BENCH=ON \
              -DKORVANE_BUILD_HOST_TEST=OFF >/dev/null
        korvane_build "$ROOT/build-bench"
        exec "$ROOT/bench/run.sh" "$ROOT/build-bench"
        ;;
    *)
        sed -n '2,6p' "$0"
        exit 2
        ;;
esac
