#!/usr/bin/env bash
# The LV2 plug-in in hosts nobody here wrote, from the Release tree's bundle
# (LV2_PATH points at it, so nothing is installed):
#  - lilv: lv2ls finds it among the machine's other LV2 plug-ins; lv2info
#    shows the nine controls, the host bypass, the latency port and the six
#    meters, and asks for no host feature; lv2apply corrects a 225 Hz sine to
#    220 Hz with settings given as -c, and the plug-in's Bypass and the host's
#    enabled port both give the input delayed by exactly the latency;
#    lv2bench runs it;
#  - Ardour 7 headless (ardour7-lua, "None (Dummy)" backend): a session with
#    a mono track and the plug-in inserted by URI shows the nine defaults and
#    the latency, stores the values set and gives them back when reopened, at
#    48 and 44.1 kHz. Ardour's headless export is not used (it is unreliable
#    in Ardour 7.3); the audio is checked through lilv here and through the
#    framework's hosts in the hosting tests.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
started=$SECONDS
RELEASE=${KORVANE_RELEASE_TREE:-$ROOT/build-release}
BUNDLES="$RELEASE/Korvane_artefacts/Release/LV2"
URI=urn:velmorin:korvane
WAV="$ROOT/tests/lv2/wavtool.py"

"$ROOT/scripts/install-packages.sh" lilv-utils mda-lv2 ardour python3 || exit 1

if [ ! -f "$BUNDLES/Korvane.lv2/manifest.ttl" ]; then
    echo "lv2-hosts: no LV2 bundle in $BUNDLES (build the Release tree first)" >&2
    exit 1
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The built bundle first, then the system's; an empty home, so nothing the
# user has in ~/.lv2 or Ardour's settings takes part.
export LV2_PATH="$BUNDLES:/usr/lib/lv2:/usr/local/lib/lv2"
export HOME="$WORK/home"
mkdir -p "$HOME"

source "$ROOT/scripts/expect.sh"

# ---------------------------------------------------------------------------
echo "--- lilv"
lv2ls >"$WORK/lv2ls.txt" 2>&1
expect "lv2ls lists $URI among $(wc -l <"$WORK/lv2ls.txt") plug-ins" grep -qx "$URI" "$WORK/lv2ls.txt"
expect "  and other vendors' (mda-lv2)" grep -q '^http://drobilla.net/plugins/mda/' "$WORK/lv2ls.txt"

lv2info "$URI" >"$WORK/info.txt" 2>&1
sed -n '1,/Port 0:/p' "$WORK/info.txt" | sed 's/^/     /'
port() {   # the lines of port $1 in lv2info's output
    awk -v p="Port $1:" '$0 ~ "^\tPort [0-9]+:$" { on = ($1 " " $2 == p) } on' "$WORK/info.txt"
}
symbols=$(for i in $(seq 0 19); do port "$i" | sed -n 's/^\t*Symbol: *//p'; done | tr '\n' ' ')
echo "     ports: $symbols"
expect "lv2info: class Pitch Shifter, by Velmorin" bash -c \
    'grep -q "Class: *Pitch Shifter" "$1" && grep -q "Author: *Velmorin" "$1"' _ "$WORK/info.txt"
expect "  no required feature; hard real-time capable, the URID map optional" bash -c \
    '! grep -q "Required Features" "$1" && grep -q "Optional Features:" "$1" &&
     grep -q "http://lv2plug.in/ns/lv2core#hardRTCapable" "$1" && grep -q "http://lv2plug.in/ns/ext/urid#map" "$1"' _ "$WORK/info.txt"
expect "  the nine controls in order" test "$(echo "$symbols" | cut -d' ' -f1-9)" = \
    "speed amount natural reference output key scale range bypass"
for i in $(seq 0 8); do
    expect "  port $i is a control input" bash -c 'grep -q "lv2core#ControlPort" <<<"$1" && grep -q "lv2core#InputPort" <<<"$1"' _ "$(port "$i")"
done
expect "  ranges and defaults: speed 0..200 default 40, reference 430..450 default 440" bash -c \
    'grep -q "Minimum: *0.000000" <<<"$1" && grep -q "Maximum: *200.000000" <<<"$1" && grep -q "Default: *40.000000" <<<"$1" &&
     grep -q "Minimum: *430.000000" <<<"$2" && grep -q "Default: *440.000000" <<<"$2"' _ "$(port 0)" "$(port 3)"
expect "  key: twelve labelled items, integer" bash -c \
    'test "$(grep -cE "^[[:space:]]*[0-9]+ = \"" <<<"$1")" -eq 12 && grep -q "11 = \"B\"" <<<"$1" && grep -q "lv2core#integer" <<<"$1"' _ "$(port 5)"
expect "  bypass toggled, default off" bash -c 'grep -q "lv2core#toggled" <<<"$1" && grep -q "Default: *0.000000" <<<"$1"' _ "$(port 8)"
expect "  audio in and out" test "$(echo "$symbols" | cut -d' ' -f10-11)" = "in out"
expect "  host bypass: enabled, designated lv2:enabled, default on" bash -c \
    'grep -q "Designation: *http://lv2plug.in/ns/lv2core#enabled" <<<"$1" && grep -q "Default: *1.000000" <<<"$1"' _ "$(port 11)"
expect "  latency port reported (port 12)" bash -c \
    'grep -q "Has latency: *yes, reported by port 12" "$1" && grep -q "lv2core#reportsLatency" <<<"$2"' _ "$WORK/info.txt" "$(port 12)"
expect "  six meters" test "$(echo "$symbols" | cut -d' ' -f14-19)" = \
    "detected_frequency detected_note target_note correction confidence clip"
for i in $(seq 13 18); do
    expect "  port $i is a control output" bash -c 'grep -q "lv2core#ControlPort" <<<"$1" && grep -q "lv2core#OutputPort" <<<"$1"' _ "$(port "$i")"
done
expect "  port 19 midi_in: an optional atom input of MIDI events" bash -c \
    'test "$2" = midi_in && grep -q "atom#AtomPort" <<<"$1" && grep -q "lv2core#InputPort" <<<"$1" &&
     grep -q "midi#MidiEvent" <<<"$1" && grep -q "lv2core#connectionOptional" <<<"$1"' _ "$(port 19)" "$(echo "$symbols" | cut -d' ' -f20)"

python3 "$WAV" sine 225 3 48000 "$WORK/sine48.wav"
python3 "$WAV" sine 225 3 44100 "$WORK/sine44.wav"
# A major has A: 225 Hz goes to 220 Hz, with a fast retune and the output at unity.
if lv2apply -i "$WORK/sine48.wav" -o "$WORK/corrected.wav" -c key 9 -c scale 1 -c speed 10 -c output 0 "$URI" \
        >"$WORK/apply.log" 2>&1; then
    hz=$(python3 "$WAV" frequency "$WORK/corrected.wav" 2 3)
    expect "lv2apply -c key 9 -c scale 1 -c speed 10: 225 Hz -> $hz Hz (want 220 +- 0.5)" \
        python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) - 220.0) > 0.5)' "$hz"
    expect "  the input measures 225 Hz" test "$(python3 "$WAV" frequency "$WORK/sine48.wav" 2 3)" = "225.000"
else
    expect "lv2apply runs" false
    sed 's/^/     /' "$WORK/apply.log"
fi

for case in "48 bypass 1 7680" "48 enabled 0 7680" "44 bypass 1 7056" "44 enabled 0 7056"; do
    read -r rate symbol value want <<<"$case"
    lv2apply -i "$WORK/sine$rate.wav" -o "$WORK/bypassed.wav" -c "$symbol" "$value" "$URI" >/dev/null 2>&1
    lag=$(python3 "$WAV" delay "$WORK/sine$rate.wav" "$WORK/bypassed.wav")
    expect "lv2apply -c $symbol $value at $(python3 "$WAV" info "$WORK/sine$rate.wav" | cut -d' ' -f2) Hz: the input delayed by exactly $lag samples (want $want)" \
        test "$lag" = "$want"
done

lv2bench -n 480000 -b 512 "$URI" >"$WORK/bench.txt" 2>&1
bench_status=$?
expect "lv2bench runs it (480000 samples in blocks of 512; it prints: $(head -n 1 "$WORK/bench.txt"))" \
    bash -c 'test "$1" -eq 0 && grep -q " urn:velmorin:korvane$" "$2"' _ "$bench_status" "$WORK/bench.txt"

# ---------------------------------------------------------------------------
echo "--- Ardour $(dpkg-query -W -f='${Version}' ardour 2>/dev/null) headless"
ardour_step() {   # mode folder rate latency
    local log="$WORK/ardour-$1-$3.log"
    timeout 300 ardour7-lua "$ROOT/tests/lv2/ardour-session.lua" "$@" >"$log" 2>&1
    local status=$?
    grep -E '^(ok|FAIL) ' "$log" | sed 's/^/     /'
    local fails
    fails=$(grep -c '^FAIL ' "$log")
    expect "ardour7-lua $1 at $3 Hz (exit $status, $fails failed checks)" \
        bash -c 'test "$1" -eq 0 && test "$2" -eq 0 && grep -q "^done$" "$3" && test "$(grep -c "^ok " "$3")" -gt 10' \
        _ "$status" "$fails" "$log"
    [ "$status" -eq 0 ] || tail -n 20 "$log" | sed 's/^/     /'
}
for case in "48000 7680" "44100 7056"; do
    read -r rate latency <<<"$case"
    ardour_step create "$WORK/session-$rate" "$rate" "$latency"
    ardour_step reopen "$WORK/session-$rate" "$rate" "$latency"
done

echo
echo "lv2-hosts: $passed passed, $failed failed ($((SECONDS - started)) s)"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
