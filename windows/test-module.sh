#!/usr/bin/env bash
# Checks a built Windows VST3 module of one product (see windows/check.sh,
# which builds both products and calls this for each).
#
#   windows/test-module.sh WIN_DLL WIN_HOST_EXE LINUX_BUNDLE LINUX_HOST OUT_DIR PRODUCT
#
# PRODUCT is what the module must be, as the host check takes it:
# --name NAME --latency SECONDS --codes CODES (tests/host/HostCheck.cpp).
# LINUX_BUNDLE is the same product's Linux VST3, for the state exchange.
# Exits non-zero when any check fails; the last line sums them up.
set -uo pipefail

if [ $# -ne 11 ] || [ "$6" != --name ] || [ "$8" != --latency ] || [ "${10}" != --codes ]; then
    echo "usage: $0 WIN_DLL WIN_HOST_EXE LINUX_BUNDLE LINUX_HOST OUT_DIR --name NAME --latency SECONDS --codes CODES" >&2
    exit 2
fi
DLL=$1 HOST_EXE=$2 LINUX_BUNDLE=$3 LINUX_HOST=$4 OUT=$5
PRODUCT=("${@:6}")
NAME=$7
FILE_NAME="${NAME// /}.vst3"
OBJDUMP=x86_64-w64-mingw32-objdump

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/expect.sh"

# The framework's sources, where a logged assertion's line is looked up.
JUCE_MODULES=${KORVANE_JUCE_MODULES_DIR:-/usr/share/juce/modules}

# Whether a logged "JUCE Assertion failure in FILE:LINE" is the tolerated one,
# told by what the framework asserts there (not by the line number, which
# moves with any framework update): the restart request's message-thread
# check in the VST3 host.
is_known_assertion() {   # log line
    local where=${1##*JUCE Assertion failure in } file line source
    file=${where%:*}; file=${file##*[/\\]}
    line=${where##*:}; line=${line%%[!0-9]*}
    [ -n "$line" ] && [ "$line" -gt 0 ] || return 1
    source=$(find "$JUCE_MODULES" -name "$file" -print -quit 2>/dev/null)
    [ -n "$source" ] || return 1
    [ "$file" = juce_VST3PluginFormat.cpp ] &&
        sed -n "${line}p" "$source" | grep -q 'JUCE_ASSERT_MESSAGE_THREAD' &&
        sed -n "$((line > 40 ? line - 39 : 1)),${line}p" "$source" | grep -q 'VST3HostContext::restartComponent'
}

# Runs one host check; its own lines are shown, its counts added to ours.
host_run() {   # label, log name, command...
    local label=$1 log="$OUT/$2.log"; shift 2
    echo "--- $label"
    "$@" 2>"$log.stderr" | tr -d '\r' >"$log"   # Windows programs end lines with CR LF
    local status=${PIPESTATUS[0]}
    cat "$log"
    local summary p f
    summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1)
    p=${summary%% passed*}
    f=${summary#*, }; f=${f%% failed*}
    if [ -n "$summary" ]; then
        passed=$((passed + p)); failed=$((failed + f))
    fi
    # A framework assertion fails the run even when every check passed. The
    # one tolerated is the framework's VST3 host noting that it applies a
    # latency change later, which is how this framework version works.
    local assertions
    assertions=$(grep 'JUCE Assertion failure' "$log.stderr" | while IFS= read -r line; do
        is_known_assertion "$line" || printf '%s\n' "$line"; done)
    if [ -n "$assertions" ]; then
        failed=$((failed + 1))
        echo "FAIL $label: framework assertion"
        echo "$assertions"
    fi
    if [ "$status" -ne 0 ] || [ -z "$summary" ]; then
        if [ -z "$summary" ] || [ "${f:-0}" -eq 0 ]; then
            # The program died (or failed) without reporting a failed check: count it.
            failed=$((failed + 1))
            echo "FAIL $label: exit status $status"
            grep -v -e '^[0-9a-f]*:fixme:' -e 'nodrv_CreateWindow' -e 'wine32 is missing' "$log.stderr" | tail -n 30
        fi
    fi
}

winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr '/' '\\')"; }

# ---------------------------------------------------------------------------
echo "--- the DLL"
expect "bundle layout $FILE_NAME/Contents/x86_64-win/$FILE_NAME" \
    bash -c '[[ -f "$1" && "$1" == */"$2"/Contents/x86_64-win/"$2" ]]' _ "$DLL" "$FILE_NAME"

header=$("$OBJDUMP" -f "$DLL" 2>&1)
details=$("$OBJDUMP" -p "$DLL" 2>&1)
expect "64-bit PE file (pei-x86-64)" grep -q 'file format pei-x86-64' <<<"$header"
expect "built as a DLL" grep -Eq '^[[:space:]]+DLL$' <<<"$details"

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 } on { print $NF }' <<<"$details" | sort | tr '\n' ' ')
echo "     exports: $exports"
expect "exports exactly ExitDll, GetPluginFactory, InitDll" test "$exports" = "ExitDll GetPluginFactory InitDll "

# The Windows system DLLs the framework and the static runtime may use; a
# libstdc++/libgcc/winpthread or any third-party DLL would have to ship next
# to the host's executable, which no user has.
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll crypt32.dll dwmapi.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll
  msvcrt.dll ole32.dll oleaut32.dll opengl32.dll rpcrt4.dll setupapi.dll shell32.dll shlwapi.dll user32.dll
  uxtheme.dll version.dll wininet.dll winmm.dll ws2_32.dll wsock32.dll "
system_dlls=$(tr -s ' \n' '  ' <<<"$system_dlls")
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$details" | tr 'A-Z' 'a-z' | sort -u)
echo "     imports: $(tr '\n' ' ' <<<"$imports")"
foreign=""
for dll in $imports; do
    [[ "$system_dlls" == *" $dll "* ]] || foreign="$foreign $dll"
done
expect "imports only Windows system DLLs${foreign:+ (not:$foreign)}" test -z "$foreign"
expect "imports at least kernel32.dll" grep -qx 'kernel32.dll' <<<"$imports"

# ---------------------------------------------------------------------------
# The Wine prefix takes a while to create and holds nothing of ours: it is
# kept in the cache, one per Wine version.
export WINEPREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/korvane/wineprefix-$(wine --version 2>/dev/null | tr -c 'A-Za-z0-9.\n-' _)"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$WINEPREFIX")"
WIN_DLL=$(winpath "$DLL")
STATE_FROM_LINUX="$OUT/state-linux.bin"
STATE_FROM_WINDOWS="$OUT/state-windows.bin"
rm -f "$STATE_FROM_LINUX" "$STATE_FROM_WINDOWS" "$OUT/editor.png"

# Headless first: no display at all, as on a build server.
headless=(env -u DISPLAY -u WAYLAND_DISPLAY timeout 300)
host_run "Windows host, headless checks (Wine)" win-check \
    "${headless[@]}" wine "$HOST_EXE" check "$WIN_DLL" "${PRODUCT[@]}"
host_run "Linux host saves a state" linux-save \
    "${headless[@]}" "$LINUX_HOST" save-state "$LINUX_BUNDLE" "$STATE_FROM_LINUX" "${PRODUCT[@]}"
host_run "Windows host loads the Linux state (Wine)" win-load \
    "${headless[@]}" wine "$HOST_EXE" load-state "$WIN_DLL" "$(winpath "$STATE_FROM_LINUX")" "${PRODUCT[@]}"
host_run "Windows host saves a state (Wine)" win-save \
    "${headless[@]}" wine "$HOST_EXE" save-state "$WIN_DLL" "$(winpath "$STATE_FROM_WINDOWS")" "${PRODUCT[@]}"
host_run "Linux host loads the Windows state" linux-load \
    "${headless[@]}" "$LINUX_HOST" load-state "$LINUX_BUNDLE" "$STATE_FROM_WINDOWS" "${PRODUCT[@]}"
expect "Linux and Windows builds save the same state bytes" cmp -s "$STATE_FROM_LINUX" "$STATE_FROM_WINDOWS"

# The Wine session of the headless runs has no display driver: let it end
# before the windowed run starts a new one under Xvfb.
wineserver -w 2>/dev/null || true

# Closing a window without a display crashes the framework under Wine, so the
# editor is only ever opened under a (virtual) display.
host_run "Windows host opens the editor under Xvfb (Wine)" win-editor \
    timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" \
    wine "$HOST_EXE" editor "$WIN_DLL" "$(winpath "$OUT/editor.png")" 4 "${PRODUCT[@]}"
expect "editor capture written ($OUT/editor.png)" test -s "$OUT/editor.png"
wineserver -w 2>/dev/null || true

echo
echo "windows, $NAME: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
