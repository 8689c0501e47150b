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
#     to build-win/editor.png, closed.
#
#   windows/check.sh            install what is missing, build, run every check
#
# Build folders: build-win (Windows, Release module), build-win/linux and
# build-win/linux-host (the Linux module and host used for the state exchange).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD="$ROOT/build-win"
JOBS=$(nproc 2>/dev/null || echo 2)
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1

PACKAGES=(g++ make cmake pkg-config ccache juce-modules-source libxcursor-dev libgtest-dev libgmock-dev
          libfftw3-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
          wine wine64 xvfb xauth)

"$ROOT/scripts/install-packages.sh" "${PACKAGES[@]}"

step() { echo; echo "==> $*"; }

step "Static png/jpeg for mingw"
DEPS=$("$ROOT/windows/build-deps.sh" | tail -n 1)

step "Windows module and host (cross-built)"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/x86_64-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DKORVANE_WIN_DEPS_PREFIX="$DEPS" >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target Korvane_VST3 korvane_host_check

BUNDLE="$BUILD/Korvane_artefacts/Release/VST3/Korvane.vst3"
DLL="$BUNDLE/Contents/x86_64-win/Korvane.vst3"
HOST_EXE="$BUILD/windows-host/korvane_host_check_artefacts/Release/korvane_host_check.exe"

step "Linux module and host (for the state exchange)"
cmake -S "$ROOT" -B "$BUILD/linux" -DCMAKE_BUILD_TYPE=Debug -DKORVANE_BUILD_HOST_TEST=OFF >/dev/null
cmake --build "$BUILD/linux" -j"$JOBS" --target Korvane_VST3
cmake -S "$ROOT/windows/host" -B "$BUILD/linux-host" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$BUILD/linux-host" -j"$JOBS" --target korvane_host_check
LINUX_BUNDLE="$BUILD/linux/Korvane_artefacts/Debug/VST3/Korvane.vst3"
LINUX_HOST="$BUILD/linux-host/korvane_host_check_artefacts/Debug/korvane_host_check"

"$ROOT/windows/test-module.sh" "$DLL" "$HOST_EXE" "$LINUX_BUNDLE" "$LINUX_HOST" "$BUILD/checks"
