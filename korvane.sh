#!/usr/bin/env bash
# One entry point for users and CI:
#   ./korvane.sh demo   install what is missing, build, render the built-in demo
#   ./korvane.sh test   install what is missing, build, run every test
#   ./korvane.sh build  install what is missing and build the plug-ins (Release)
#   ./korvane.sh bench  build and run the benchmarks (Release)
#   ./korvane.sh package  build the release files into dist/ (Debian package, Windows archive)
set -euo pipefail

cd "$(dirname "$0")"
ROOT=$PWD

# The Debian packages the build and the tests need (Debian 12 or 13).
source "$ROOT/scripts/packages.sh"

install_packages() {
    "$ROOT/scripts/install-packages.sh" "${KORVANE_PACKAGES[@]}"
}

# The build trees and their settings, shared with the test run.
source "$ROOT/scripts/build-trees.sh"

print_artefacts() {
    local tree="$1" art="$1/Korvane_artefacts/$2" live="$1/KorvaneLive_artefacts/$2"
    echo
    echo "Built:"
    echo "  Korvane (0.16 s, for mixing):"
    echo "    VST3:        $art/VST3/Korvane.vst3"
    echo "    LV2:         $art/LV2/Korvane.lv2"
    echo "    Standalone:  $art/Standalone/Korvane"
    echo "  Korvane Live (3 ms, for tracking and the stage):"
    echo "    VST3:        $live/VST3/KorvaneLive.vst3"
    echo "    LV2:         $live/LV2/KorvaneLive.lv2"
    echo "    Standalone:  $live/Standalone/KorvaneLive"
    echo "  Renderer:      $tree/tools/render/korvane-render"
    echo "Install for this user (plug-ins in ~/.vst3 and ~/.lv2, the apps and korvane-render in ~/.local):"
    echo "  cmake -S \"$ROOT\" -B \"$tree\" -DKORVANE_VST3_INSTALL_DIR=\"\$HOME/.vst3\" -DKORVANE_LV2_INSTALL_DIR=\"\$HOME/.lv2\""
    echo "  cmake --install \"$tree\" --prefix ~/.local --strip"
    echo "Or for every user, as a Debian package:"
    echo "  ./korvane.sh package && sudo apt install ./dist/korvane_*_$(dpkg --print-architecture).deb"
}

cmd=${1:-}
case "$cmd" in
    build)
        install_packages
        korvane_configure_release
        korvane_build "$KORVANE_RELEASE_TREE" korvane_products
        print_artefacts "$KORVANE_RELEASE_TREE" Release
        ;;
    package)
        install_packages
        "$ROOT/scripts/install-packages.sh" --build-deps "$ROOT"
        # The Debian package is built by dpkg-buildpackage with debian/rules,
        # in the Release tree of `build` (see packaging/make-packages.sh).
        # The Windows bundles go into the archive only as the Windows checks
        # passed them. The test run's package stage does not build them again:
        # it takes what windows/check.sh last passed in this clone, if anything.
        win="${KORVANE_WIN_BUILD:-$ROOT/build-win}"
        windows=("$win/Korvane_artefacts/Release/VST3/Korvane.vst3" "$win/KorvaneLive_artefacts/Release/VST3/KorvaneLive.vst3"
                 "$win/checks/validated-bundle.sha256")
        if [ -z "${KORVANE_REUSE_WINDOWS_CHECKS:-}" ]; then
            # 77: the Windows modules cannot be built on this release (it says why).
            windows_status=0
            "$ROOT/windows/check.sh" || windows_status=$?
            if [ "$windows_status" -eq 77 ]; then
                echo "package: no Windows archive from this machine"
                windows=()
            elif [ "$windows_status" -ne 0 ]; then
                exit "$windows_status"
            fi
        elif [ ! -f "${windows[2]}" ]; then
            echo "package: windows/check.sh has not passed in this clone: no Windows archive"
            windows=()
        fi
        exec "$ROOT/packaging/make-packages.sh" "$ROOT/dist" "${windows[@]}"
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
        sed -n '2,7p' "$0"
        exit 2
        ;;
esac
