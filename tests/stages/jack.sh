#!/usr/bin/env bash
# Korvane Live's Standalone app (the Release tree's, which `korvane-live` is)
# in a real JACK server, as a singer tracking through it meets it:
#  - Debian's jackd2 with its dummy backend (48 kHz, periods of 256 samples;
#    synchronous mode, so a cycle that runs late on a busy machine is waited
#    for rather than dropped), started here under its own server name and
#    stopped at the end;
#  - the app on a virtual display (Xvfb), its audio settings given as the
#    framework's Standalone reads them at start (~/.config/Korvane Live.settings
#    in a home of its own): the JACK device, the server's system ports, and
#    the input not muted (the framework mutes it by default against feedback);
#  - tests/jack/roundtrip.py (Debian's python3-jack-client) plays a 225 Hz
#    tone and a sung-like line into the app's input and records its output,
#    both by the server's frame clock, so the recording lines up with what was
#    played to the sample.
# What is measured, and what it must be:
#  - the recorded tone from 50 ms after it comes back: 220 Hz within 0.5 Hz
#    (A3, the nearest note with the app's default settings, C chromatic), and
#    from 250 ms on every 100 ms of it within 0.1 Hz;
#  - the sung-like line (four notes 25 to 40 cents off, with vibrato and
#    glides): each note's mean pitch within 5 cents of its note;
#  - the round trip, from the onset of a tone burst played to its onset in the
#    recording, three bursts. Played by one client and recorded by another
#    (the graph runs player, app, recorder within one cycle) it is exactly the
#    latency the app reports, 144 samples (3 ms at 48 kHz): the dummy backend
#    has no converters or hardware buffers, and the server adds nothing. Played
#    and recorded by one client, as a recording program does, the graph has a
#    loop, which the server breaks by handing the returning signal on one
#    cycle later: the latency plus one period, 144 + 256 = 400 samples;
#  - the app logs no framework assertion, and quits when told to.
# Every process started here is stopped at the end with a deadline (the
# whole stage is also bounded by `timeout`).
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
started=$SECONDS
RELEASE=${KORVANE_RELEASE_TREE:-$ROOT/build-release}
APP="$RELEASE/KorvaneLive_artefacts/Release/Standalone/KorvaneLive"
CLIENT="Korvane Live"      # the app's JACK client: the product's name
LATENCY_MS=3               # Korvane Live's latency, rounded up to whole samples
RATE=48000
PERIOD=256
# Debian's interpreter, which has the packages installed below.
PYTHON=/usr/bin/python3

"$ROOT/scripts/install-packages.sh" jackd2 python3-jack-client python3-numpy xvfb xauth || exit 1

if [ ! -x "$APP" ]; then
    echo "jack: no Standalone app at $APP (build the Release tree first)" >&2
    exit 1
fi

WORK=$(mktemp -d)
pids=()
# stop PID [SECONDS]: asks the process to end, and kills it when it has not
# ended by the deadline.
stop() {
    local pid=$1 deadline=$((SECONDS + ${2:-10}))
    kill -TERM "$pid" 2>/dev/null || return 0
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[$i]}"; done
    rm -rf "$WORK"
}
trap cleanup EXIT

source "$ROOT/scripts/expect.sh"

# A server of our own, whatever else runs on the machine; no client may
# start one by itself.
export JACK_DEFAULT_SERVER="korvane-test-$$" JACK_NO_START_SERVER=1
export HOME="$WORK/home"
mkdir -p "$HOME/.config"

echo "--- JACK $(dpkg-query -W -f='${Version}' jackd2 2>/dev/null), dummy backend, $RATE Hz, periods of $PERIOD"
timeout 300 jackd --no-realtime --sync --name "$JACK_DEFAULT_SERVER" \
    -d dummy --rate "$RATE" --period "$PERIOD" --capture 2 --playback 2 >"$WORK/jackd.log" 2>&1 &
pids+=($!)
server_up() { timeout 20 bash -c 'until jack_lsp >/dev/null 2>&1; do sleep 0.2; done'; }
expect "jackd runs (server $JACK_DEFAULT_SERVER)" server_up
[ "$failed" -eq 0 ] || { sed 's/^/     /' "$WORK/jackd.log"; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
pids+=($!)
timeout 20 bash -c 'until [ -s "$1" ]; do sleep 0.1; done' _ "$WORK/display"
display=$(cat "$WORK/display" 2>/dev/null)
expect "Xvfb runs (display :${display:-none})" test -n "$display"

cat >"$HOME/.config/$CLIENT.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="$RATE" audioDeviceBufferSize="$PERIOD" audioDeviceInChans="1"
                 audioDeviceOutChans="1"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

echo "--- $CLIENT ($APP)"
DISPLAY=":$display" timeout 300 "$APP" >"$WORK/app.log" 2>&1 &
app=$!
pids+=($app)
app_ports() { timeout 30 bash -c 'until jack_lsp 2>/dev/null | grep -qx "$1:out_1"; do sleep 0.2; done' _ "$CLIENT"; }
expect "the app joins the server as the client '$CLIENT'" app_ports
jack_lsp -c 2>/dev/null | sed 's/^/     /'
expect "  its input and output on the system ports its settings name" bash -c \
    'jack_lsp -c 2>/dev/null | grep -A1 -x "system:capture_1" | grep -qx "   $1:in_1" &&
     jack_lsp -c 2>/dev/null | grep -A1 -x "$1:out_1" | grep -qx "   system:playback_1"' _ "$CLIENT"

latency=$(( (LATENCY_MS * RATE + 999) / 1000 ))
# within VALUE WANT TOLERANCE: |VALUE - WANT| <= TOLERANCE
within() { "$PYTHON" -c 'import sys; v, w, t = map(float, sys.argv[1:]); sys.exit(not abs(v - w) <= t)' "$@" 2>/dev/null; }
all_within() {   # COMMA_LIST WANT TOLERANCE
    local value
    [ -n "$1" ] || return 1
    for value in ${1//,/ }; do within "$value" "$2" "$3" || return 1; done
}

measure() {   # MODE WANTED_ROUND_TRIP HOW [NAME]
    local how=$3 name=${4:-$1}
    local mode=$1 want=$2 out="$WORK/$name"
    echo "--- $how"
    timeout 120 "$PYTHON" "$ROOT/tests/jack/roundtrip.py" "$mode" "$CLIENT" "$out" >"$WORK/$name.txt" 2>"$WORK/$name.err"
    local status=$?
    sed 's/^/     /' "$WORK/$name.txt"
    [ "$status" -eq 0 ] || sed 's/^/     /' "$WORK/$name.err"
    value() { sed -n "s/^$1=//p" "$WORK/$name.txt"; }
    mode=$name   # what the checks below are labelled with
    local lags tone first_windows late_windows sung
    lags=$(value burst_lags)
    expect "$mode: played and recorded through the app to the end (exit $status, $(value xruns) late cycles waited for)" \
        test "$status" -eq 0 -a "$(value finished)" = 1
    expect "$mode: server at $RATE Hz, periods of $PERIOD" test "$(value rate) $(value period)" = "$RATE $PERIOD"
    expect "$mode: round trip of three bursts $lags samples (want $want each)" \
        test "$lags" = "$want,$want,$want"
    tone=$(value tone_hz)
    expect "$mode: 225 Hz ($(value tone_input_hz) as played) comes back at ${tone:-?} Hz from 50 ms on (want 220 +- 0.5)" \
        within "${tone:-0}" 220 0.5
    # The 100 ms windows from 50 ms on: the first two still hold the end of
    # the glide to the note (the retune speed is 40 ms, slowed on a held note
    # by the natural sustain; at 3 ms of latency the glide reaches the output
    # sooner after the tone comes back, about 0.1 Hz off at 150 to 250 ms),
    # the rest must not move.
    first_windows=$(value tone_windows_hz | cut -d, -f1-2)
    late_windows=$(value tone_windows_hz | cut -d, -f3-)
    expect "$mode:   each 100 ms from 250 ms on within 0.1 Hz of 220 (from 50 ms: $first_windows, then $(cut -d, -f1-3 <<<"$late_windows")...)" \
        all_within "$late_windows" 220 0.1
    sung=$(value sung_cents_after)
    expect "$mode: sung-like notes $(value sung_notes) at $(value sung_cents_before) cents off as sung, $sung after (want within 5)" \
        all_within "$sung" 0 5
    expect "$mode:   the same analysis hears them 20 to 45 cents off as played" \
        all_within "$(value sung_cents_before | tr -d -)" 32.5 12.5
}

measure chain "$latency" "one client plays into the app, another records it: round trip = the app's latency, $latency samples"
measure loop "$((latency + PERIOD))" "one client plays and records (a loop in the graph): round trip = latency + one period, $latency + $PERIOD"

# ---------------------------------------------------------------------------
# A user repatching in a patchbay: the framework's JACK device counts as its
# channels only the ports that are connected, so this hands a mono app no
# channel at all, then its second ones, then two of each. The app keeps the
# one input and one output it was set up with throughout.
echo "--- the app's connections changed under it"
jack_disconnect system:capture_1 "$CLIENT:in_1"
jack_disconnect "$CLIENT:out_1" system:playback_1
sleep 1
expect "  nothing connected: it runs on" kill -0 "$app"
jack_connect system:capture_2 "$CLIENT:in_2"
jack_connect "$CLIENT:out_2" system:playback_2
sleep 1
expect "  only its second input and output connected: it runs on" kill -0 "$app"
measure chain "$latency" "then both pairs connected (the measuring clients on the first): the same round trip and notes" repatched

# ---------------------------------------------------------------------------
echo "--- the app stops"
expect "the app ran throughout" kill -0 "$app"
kill -TERM "$app"
deadline=$((SECONDS + 10))
while kill -0 "$app" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
ended_in_time=yes
kill -0 "$app" 2>/dev/null && { ended_in_time=no; kill -KILL "$app"; }
wait "$app" 2>/dev/null
app_status=$?
# 143: ended by the TERM signal sent; a crash would be 134 (abort) or 139 (segfault).
expect "  and ends within 10 s when told to (status $app_status)" \
    bash -c 'test "$1" = yes && { test "$2" -eq 0 || test "$2" -eq 143; }' _ "$ended_in_time" "$app_status"
assertions=$(grep -c 'JUCE Assertion' "$WORK/app.log")
expect "  no framework assertion logged ($assertions)" test "$assertions" -eq 0
[ "$assertions" -eq 0 ] || grep 'JUCE Assertion' "$WORK/app.log" | sort | uniq -c | sed 's/^/     /'

echo
echo "jack: $passed passed, $failed failed ($((SECONDS - started)) s)"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
