#!/usr/bin/env bash
# Builds the 64-bit Windows VST3 with Debian's mingw-w64 and checks it under
# Wine, the way a Windows host would use it:
#  1. the DLL: bundle layout, exactly the three VST3 exports, only Windows
#     system DLLs imported, the version resource;
#  2. headless, through our own Windows host (the framework's VST3 hosting,
#     cross-built the same way): identity, buses, latency, parameters, a
#     225 Hz sine corrected to 220 Hz, host bypass, state round trip;
#  3. state blobs exchanged with the Linux build in both directions;
#  4. under Xvfb: the editor opened in a window for a few seconds, captured
#     to build-win/checks/editor.png, closed.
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
# The module that passed every check is build-win/Korvane_artefacts/Release/VST3/Korvane.vst3,
# the checksums of its files in build-win/checks/validated-bundle.sha256.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
source "$ROOT/scripts/build-trees.sh"
BUILD="$ROOT/build-win"

PACKAGES=(g++ make cmake pkg-config ccache juce-modules-source libxcursor-dev libgtest-dev libgmock-dev
          libfftw3-dev nlohmann-json3-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
          wine wine64 xvfb xauth)

"$ROOT/scripts/install-packages.sh" "${PACKAGES[@]}"

started=$SECONDS
step() { echo; echo "==> $* [$(( (SECONDS - started) / 60 ))m$(( (SECONDS - started) % 60 ))s]"; }

step "Static png/jpeg/FFTW for mingw"
DEPS=$("$ROOT/windows/build-deps.sh" | tail -n 1)

step "Windows module and host (cross-built)"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/x86_64-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DKORVANE_WIN_DEPS_PREFIX="$DEPS" >/dev/null
korvane_build "$BUILD" Korvane_VST3 korvane_host_check

BUNDLE="$BUILD/Korvane_artefacts/Release/VST3/Korvane.vst3"
DLL="$BUNDLE/Contents/x86_64-win/Korvane.vst3"
HOST_EXE="$BUILD/windows-host/korvane_host_check_artefacts/Release/korvane_host_check.exe"

step "Linux module (build-release) and host (build/) for the state exchange"
korvane_configure_release
korvane_build "$KORVANE_RELEASE_TREE" Korvane_VST3
korvane_configure_debug
korvane_build "$KORVANE_DEBUG_TREE" korvane_host_test
LINUX_BUNDLE="$KORVANE_RELEASE_TREE/Korvane_artefacts/Release/VST3/Korvane.vst3"
LINUX_HOST=$(find "$KORVANE_DEBUG_TREE/tests/host" -type f -name korvane_host_test -perm -u+x | head -n 1)

step "Checks"
# Written only when every check passed: the checksums of exactly the files
# that were checked, for whatever ships the bundle.
VALIDATED="$BUILD/checks/validated-bundle.sha256"
rm -f "$VALIDATED"
"$ROOT/windows/test-module.sh" "$DLL" "$HOST_EXE" "$LINUX_BUNDLE" "$LINUX_HOST" "$BUILD/checks"
(cd "$(dirname "$BUNDLE")" && find Korvane.vst3 -type f | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$VALIDATED"
echo "windows: checked module in $BUNDLE (checksums in $VALIDATED)"
