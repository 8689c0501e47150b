#!/usr/bin/env bash
# Both LV2 plug-ins, Korvane and Korvane Live, in hosts nobody here wrote, from
# the Release tree's bundles (LV2_PATH points at them, so nothing is
# installed). The same checks for each product, with its own URI, name and
# latency (0.16 s and 3 ms, rounded up to whole samples at each rate):
#  - lilv: lv2ls finds it among the machine's other LV2 plug-ins; lv2info
#    shows the nine controls, the host bypass, the latency port, the six
#    meters and the optional MIDI input, and asks for no host feature;
#    lv2apply corrects a 225 Hz sine to 220 Hz with settings given as -c, and
#    the plug-in's Bypass and the host's enabled port both give the input
#    delayed by exactly the latency at 48 and 44.1 kHz; lv2bench runs it;
#  - Ardour headless (ardour7-lua on Debian 12, ardour8-lua on 13, "None
#    (Dummy)" backend): a session with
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
WAV="$ROOT/tests/lv2/wavtool.py"

# name | artefacts folder | bundle | URI | latency in ms. The URIs and names are
# what hosts store in their sessions; the latency is what each product reports.
PRODUCTS=(
    "Korvane|Korvane_artefacts|Korvane.lv2|urn:velmorin:korvane|160"
    "Korvane Live|KorvaneLive_artefacts|KorvaneLive.lv2|urn:velmorin:korvane-live|3"
)
# The latency in samples at a rate: the product's time rounded up to a whole sample.
latency_at() { echo $(( ($1 * $2 + 999) / 1000 )); }   # ms rate

"$ROOT/scripts/install-packages.sh" lilv-utils mda-lv2 ardour python3 || exit 1

lv2_folders=""
for product in "${PRODUCTS[@]}"; do
    IFS='|' read -r name artefacts bundle uri ms <<<"$product"
    folder="$RELEASE/$artefacts/Release/LV2"
    if [ ! -f "$folder/$bundle/manifest.ttl" ]; then
        echo "lv2-hosts: no $name LV2 bundle in $folder (build the Release tree first)" >&2
        exit 1
    fi
    lv2_folders="$lv2_folders$folder:"
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The built bundles first, then the system's; an empty home, so nothing the
# user has in ~/.lv2 or Ardour's settings takes part.
export LV2_PATH="$lv2_folders/usr/lib/lv2:/usr/local/lib/lv2"
export HOME="$WORK/home"
mkdir -p "$HOME"

source "$ROOT/scripts/expect.sh"

# ---------------------------------------------------------------------------
python3 "$WAV" sine 225 3 48000 "$WORK/sine48000.wav"
python3 "$WAV" sine 225 3 44100 "$WORK/sine44100.wav"
lv2ls >"$WORK/lv2ls.txt" 2>&1
expect "lv2ls lists other vendors' plug-ins too (mda-lv2; $(wc -l <"$WORK/lv2ls.txt") in all)" \
    grep -q '^http://drobilla.net/plugins/mda/' "$WORK/lv2ls.txt"

# midi_port LV2INFO_LINES SYMBOL DESCRIPTION: port 19 as lv2info shows it is
# the optional atom input midi_in, and its block in lilv's description takes
# MIDI events in an atom sequence.
midi_port() {
    test "$2" = midi_in && grep -q "atom#AtomPort" <<<"$1" && grep -q "lv2core#InputPort" <<<"$1" &&
        grep -q "lv2core#connectionOptional" <<<"$1" && python3 - "$3" <<'EOF'
import re, sys
ports = [p for p in re.split(r"[][]", open(sys.argv[1]).read()) if re.search(r"lv2:index 19 ;", p)]
sys.exit(not (len(ports) == 1
              and "atom#supports> <http://lv2plug.in/ns/ext/midi#MidiEvent>" in ports[0]
              and "atom#bufferType> <http://lv2plug.in/ns/ext/atom#Sequence>" in ports[0]))
EOF
}

# lilv_checks NAME URI MS: lv2ls, lv2info, lv2apply and lv2bench on one product.
lilv_checks() {
    local name=$1 uri=$2 ms=$3
    local info="$WORK/info-$ms.txt"
    echo "--- lilv: $name ($uri)"
    expect "lv2ls lists $uri" grep -qx "$uri" "$WORK/lv2ls.txt"

    lv2info "$uri" >"$info" 2>&1
    sed -n '1,/Port 0:/p' "$info" | sed 's/^/     /'
    port() {   # the lines of port $1 in lv2info's output
        awk -v p="Port $1:" '$0 ~ "^\tPort [0-9]+:$" { on = ($1 " " $2 == p) } on' "$info"
    }
    local symbols i
    symbols=$(for i in $(seq 0 19); do port "$i" | sed -n 's/^\t*Symbol: *//p'; done | tr '\n' ' ')
    echo "     ports: $symbols"
    expect "lv2info: named $name, class Pitch Shifter, by Velmorin" bash -c \
        'grep -qx "[[:space:]]*Name: *$2" "$1" && grep -q "Class: *Pitch Shifter" "$1" && grep -q "Author: *Velmorin" "$1"' \
        _ "$info" "$name"
    expect "  no required feature; hard real-time capable, the URID map optional" bash -c \
        '! grep -q "Required Features" "$1" && grep -q "Optional Features:" "$1" &&
         grep -q "http://lv2plug.in/ns/lv2core#hardRTCapable" "$1" && grep -q "http://lv2plug.in/ns/ext/urid#map" "$1"' _ "$info"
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
        'grep -q "Has latency: *yes, reported by port 12" "$1" && grep -q "lv2core#reportsLatency" <<<"$2"' _ "$info" "$(port 12)"
    expect "  six meters" test "$(echo "$symbols" | cut -d' ' -f14-19)" = \
        "detected_frequency detected_note target_note correction confidence clip"
    for i in $(seq 13 18); do
        expect "  port $i is a control output" bash -c 'grep -q "lv2core#ControlPort" <<<"$1" && grep -q "lv2core#OutputPort" <<<"$1"' _ "$(port "$i")"
    done
    # lv2info leaves out which events an atom port takes; its -p writes the
    # description as lilv read it, where they are.
    rm -f "$WORK/described.ttl"
    lv2info -p "$WORK/described.ttl" "$uri" >/dev/null 2>&1
    expect "  port 19 midi_in: an optional atom input of MIDI events" \
        midi_port "$(port 19)" "$(echo "$symbols" | cut -d' ' -f20)" "$WORK/described.ttl"

    # A major has A: 225 Hz goes to 220 Hz, with a fast retune and the output at unity.
    local hz
    if lv2apply -i "$WORK/sine48000.wav" -o "$WORK/corrected.wav" -c key 9 -c scale 1 -c speed 10 -c output 0 "$uri" \
            >"$WORK/apply.log" 2>&1; then
        hz=$(python3 "$WAV" frequency "$WORK/corrected.wav" 2 3)
        expect "lv2apply -c key 9 -c scale 1 -c speed 10: 225 Hz -> $hz Hz (want 220 +- 0.5)" \
            python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) - 220.0) > 0.5)' "$hz"
        expect "  the input measures 225 Hz" test "$(python3 "$WAV" frequency "$WORK/sine48000.wav" 2 3)" = "225.000"
    else
        expect "lv2apply runs" false
        sed 's/^/     /' "$WORK/apply.log"
    fi

    local case rate symbol value want lag
    for case in "48000 bypass 1" "48000 enabled 0" "44100 bypass 1" "44100 enabled 0"; do
        read -r rate symbol value <<<"$case"
        want=$(latency_at "$ms" "$rate")
        rm -f "$WORK/bypassed.wav"
        lv2apply -i "$WORK/sine$rate.wav" -o "$WORK/bypassed.wav" -c "$symbol" "$value" "$uri" >/dev/null 2>&1
        lag=$(python3 "$WAV" delay "$WORK/sine$rate.wav" "$WORK/bypassed.wav" 2>/dev/null)
        expect "lv2apply -c $symbol $value at $rate Hz: the input delayed by exactly ${lag:-no} samples (want $want)" \
            test "$lag" = "$want"
    done

    local bench_status
    lv2bench -n 480000 -b 512 "$uri" >"$WORK/bench.txt" 2>&1
    bench_status=$?
    expect "lv2bench runs it (480000 samples in blocks of 512; it prints: $(head -n 1 "$WORK/bench.txt"))" \
        bash -c 'test "$1" -eq 0 && grep -q " $3$" "$2"' _ "$bench_status" "$WORK/bench.txt" "$uri"
}

for product in "${PRODUCTS[@]}"; do
    IFS='|' read -r name artefacts bundle uri ms <<<"$product"
    lilv_checks "$name" "$uri" "$ms"
done

# ---------------------------------------------------------------------------
# Ardour's headless Lua interpreter carries its major version in its name:
# ardour7-lua on Debian 12, ardour8-lua on Debian 13.
ardour_lua=$(cd /usr/bin && ls ardour[0-9]*-lua 2>/dev/null | sort -V | tail -n 1)
echo "--- Ardour $(dpkg-query -W -f='${Version}' ardour 2>/dev/null) headless (${ardour_lua:-no ardourN-lua found})"
ardour_step() {   # mode folder rate latency uri name
    local log="$WORK/ardour-$1-$3-$4.log"
    timeout 300 "${ardour_lua:-ardour-lua}" "$ROOT/tests/lv2/ardour-session.lua" "$@" >"$log" 2>&1
    local status=$?
    grep -E '^(ok|FAIL) ' "$log" | sed 's/^/     /'
    # Ardour 8.12 now and then aborts in its own shutdown, after the script
    # has ended ("FATAL: exception not rethrown", from a thread it cancels).
    # The checks all ran and printed by then; that abort alone is not failed.
    if [ "$status" -eq 134 ] && grep -q '^done$' "$log" && grep -q '^FATAL: exception not rethrown$' "$log"; then
        echo "     ($ardour_lua aborted in its shutdown after the script ended: 'exception not rethrown')"
        status=0
    fi
    local fails
    fails=$(grep -c '^FAIL ' "$log")
    expect "$ardour_lua $1, $6 at $3 Hz (exit $status, $fails failed checks)" \
        bash -c 'test "$1" -eq 0 && test "$2" -eq 0 && grep -q "^done$" "$3" && test "$(grep -c "^ok " "$3")" -gt 10' \
        _ "$status" "$fails" "$log"
    [ "$status" -eq 0 ] || tail -n 20 "$log" | sed 's/^/     /'
}
for product in "${PRODUCTS[@]}"; do
    IFS='|' read -r name artefacts bundle uri ms <<<"$product"
    for rate in 48000 44100; do
        latency=$(latency_at "$ms" "$rate")
        ardour_step create "$WORK/session-$ms-$rate" "$rate" "$latency" "$uri" "$name"
        ardour_step reopen "$WORK/session-$ms-$rate" "$rate" "$latency" "$uri" "$name"
    done
done

echo
echo "lv2-hosts: $passed passed, $failed failed ($((SECONDS - started)) s)"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
