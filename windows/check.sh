#!/usr/bin/env bash
# Builds the 64-bit Windows VST3 modules of both products, Korvane and Korvane
# Live, with Debian's mingw-w64 and checks each under Wine, the way a Windows
# host would use it:
#  1. the DLL: bundle layout, exactly the three VST3 exports, only Windows
#     system DLLs imported, the version resource;
#  2. headless, through our own Windows host (the framework's VST3 hosting,
#     cross-built the same way): identity, buses, latency (each product's
#     own), parameters, a 225 Hz sine corrected to 220 Hz, host bypass, state
#     round trip;
#  3. state blobs exchanged with the Linux build in both directions;
#  4. under Xvfb: the editor opened in a window for a few seconds, captured
#     to build-win/checks/<product>/editor.png, closed.
#
#   windows/check.sh            install what is missing, build, run every check
#
# Run by ./korvane.sh test as a stage (tests/stages/windows.sh). Build folders:
# build-win (Windows, Release module and host). The Linux side of the state
# exchange is the test run's own: the Release VST3 of build-release and the
# hosting test program of build/, which runs the same host check; when run on
# its own this script builds just those two targets there. The libraries the
# cross build needs are cached under ~/.cache/korvane (windows/build-deps.sh),
# the compiles in ccache.
#
# The modules that passed every check are build-win/Korvane_artefacts/Release/VST3/Korvane.vst3
# and build-win/KorvaneLive_artefacts/Release/VST3/KorvaneLive.vst3; the
# checksums of both bundles' files (paths from the bundle folders' names, as
# they lie side by side in the archive) in build-win/checks/validated-bundle.sha256,
# written only when both passed.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
source "$ROOT/scripts/build-trees.sh"
BUILD="$ROOT/build-win"

PACKAGES=(g++ make cmake pkg-config ccache juce-modules-source libxcursor-dev libgtest-dev libgmock-dev
          libfftw3-dev nlohmann-json3-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
          wine wine64 xvfb xauth)

# The framework 8 (Debian 13's 8.0.6) refuses to be compiled by MinGW at all
# (juce_TargetPlatform.h: "MinGW is not supported"), so the Windows modules are
# cross-built where the framework still allows it: Debian 12's 7.0.5. Exit 77
# says "cannot run here", which the test run reports without failing.
"$ROOT/scripts/install-packages.sh" juce-modules-source
platform=/usr/share/juce/modules/juce_core/system/juce_TargetPlatform.h
if grep -q 'MinGW is not supported' "$platform" 2>/dev/null; then
    echo "windows: not built on this machine: the framework $(dpkg-query -W -f='${Version}' juce-modules-source 2>/dev/null) refuses MinGW"
    echo "  (\"MinGW is not supported\" in $platform); the Windows modules are cross-built on Debian 12"
    exit 77
fi

"$ROOT/scripts/install-packages.sh" "${PACKAGES[@]}"

started=$SECONDS
step() { echo; echo "==> $* [$(( (SECONDS - started) / 60 ))m$(( (SECONDS - started) % 60 ))s]"; }

step "Static png/jpeg/FFTW for mingw"
DEPS=$("$ROOT/windows/build-deps.sh" | tail -n 1)

step "Windows module and host (cross-built)"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/x86_64-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DKORVANE_WIN_DEPS_PREFIX="$DEPS" >/dev/null
korvane_build "$BUILD" Korvane_VST3 KorvaneLive_VST3 korvane_host_check

HOST_EXE="$BUILD/windows-host/korvane_host_check_artefacts/Release/korvane_host_check.exe"

step "Linux modules (build-release) and host (build/) for the state exchange"
korvane_configure_release
korvane_build "$KORVANE_RELEASE_TREE" Korvane_VST3 KorvaneLive_VST3
korvane_configure_debug
korvane_build "$KORVANE_DEBUG_TREE" korvane_host_test
LINUX_HOST=$(find "$KORVANE_DEBUG_TREE/tests/host" -type f -name korvane_host_test -perm -u+x | head -n 1)

# name | artefacts folder | latency in seconds | manufacturer and plug-in
# codes (the VST3 class id hosts store derives from them). Each module is
# checked as its product: another product's module fails the identity checks.
PRODUCTS=(
    "Korvane|Korvane_artefacts|0.16|Vlm1Krv6"
    "Korvane Live|KorvaneLive_artefacts|0.003|Vlm1Krv7"
)

step "Checks"
# Written only when every check of both modules passed: the checksums of
# exactly the files that were checked, for whatever ships the bundles.
VALIDATED="$BUILD/checks/validated-bundle.sha256"
rm -f "$VALIDATED"
status=0
checked=()
for product in "${PRODUCTS[@]}"; do
    IFS='|' read -r name artefacts latency codes <<<"$product"
    file_name=${name// /}
    bundle="$BUILD/$artefacts/Release/VST3/$file_name.vst3"
    echo
    echo "=== $name ($file_name.vst3)"
    "$ROOT/windows/test-module.sh" "$bundle/Contents/x86_64-win/$file_name.vst3" "$HOST_EXE" \
        "$KORVANE_RELEASE_TREE/$artefacts/Release/VST3/$file_name.vst3" "$LINUX_HOST" "$BUILD/checks/$file_name" \
        --name "$name" --latency "$latency" --codes "$codes" || status=1
    checked+=("$bundle")
done
[ "$status" -eq 0 ] || { echo "windows: FAILED (see the checks above)" >&2; exit 1; }
for bundle in "${checked[@]}"; do
    (cd "$(dirname "$bundle")" && find "$(basename "$bundle")" -type f | LC_ALL=C sort | xargs -d '\n' sha256sum)
done >"$VALIDATED"
echo "windows: checked modules in ${checked[*]} (checksums in $VALIDATED)"
