#!/usr/bin/env bash
# The editor in real windows on Xvfb: the built VST3 opened by the framework's
# VST3 host (timer, painting, host resizes, close) and the Standalone app
# (opens, paints, quits on an interrupt). Screenshots of what the screen
# showed go to build/screenshots/. Runs from the repository root after ctest.
set -euo pipefail
ROOT=$PWD
BUILD=${KORVANE_DEBUG_TREE:-$ROOT/build}
CONFIG=Debug

host=$(find "$BUILD/tests/host" -type f -name korvane_host_test -perm -u+x 2>/dev/null | head -n 1)
vst3="$BUILD/Korvane_artefacts/$CONFIG/VST3/Korvane.vst3"
standalone="$BUILD/Korvane_artefacts/$CONFIG/Standalone/Korvane"

for need in "$host" "$vst3" "$standalone"; do
    if [ -z "$need" ] || [ ! -e "$need" ]; then
        echo "editor-window: missing build output (${need:-korvane_host_test}); build with KORVANE_BUILD_HOST_TEST=ON" >&2
        exit 1
    fi
done

framebuffer=$(mktemp -d)
trap 'rm -rf "$framebuffer"' EXIT
log="$BUILD/editor-window.log"

# The Liberation 2 fonts: liberation2/ on Debian 12, liberation/ on Debian 13.
liberation=/usr/share/fonts/truetype/liberation2
[ -f "$liberation/LiberationSans-Regular.ttf" ] || liberation=/usr/share/fonts/truetype/liberation
status=0
KORVANE_SCREEN_DUMP="$framebuffer/Xvfb_screen0" \
KORVANE_SCREENSHOT_DIR="$BUILD/screenshots" \
KORVANE_VST3_BUNDLE="$vst3" \
KORVANE_STANDALONE="$standalone" \
JUCE_FONT_PATH="$liberation,/usr/share/fonts/truetype/inconsolata" \
HOME="$framebuffer" \
    timeout 300 xvfb-run -a -s "-screen 0 1600x1024x24 -noreset -fbdir $framebuffer" \
        "$ROOT/tests/host/with-wm-atoms.sh" "$host" --gtest_filter='HostedEditor.*' >"$log" 2>&1 || status=$?

cat "$log"

# A skip means the display was not usable, which is a failure here.
if [ $status -ne 0 ] || grep -q "SKIPPED" "$log" || ! grep -q "PASSED.*2 test" "$log"; then
    echo "editor-window: FAILED" >&2
    exit 1
fi

echo "editor-window: screenshots in $BUILD/screenshots"
