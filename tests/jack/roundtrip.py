#!/usr/bin/python3
"""Plays test signals into a running JACK client's input and records what its output gives back.

  roundtrip.py chain|loop TARGET OUT_DIR

TARGET is the JACK client to measure ("Korvane Live"); its first input and first output port are
used, and whatever else was connected to them is disconnected. The signals, one after the other
from silence: three bursts of a 225 Hz tone (each starting at full amplitude, for the onset), a
225 Hz tone of two seconds, and a sung-like line of four notes sung off their notes, with vibrato
and glides between them.

  chain  a player client feeds TARGET and a recorder client records it: the graph runs player,
         TARGET, recorder in one cycle, so the server adds no delay of its own
  loop   one client both feeds and records TARGET, as a recording program does: a loop in the
         graph, which the server breaks by passing the returning signal on one cycle later

Samples are placed and recorded by the server's frame counter (last_frame_time), so the recording
is aligned with the signal to the sample whatever the client's wake-up times. Prints the figures
as NAME=VALUE lines for the stage to judge (tests/stages/jack.sh) and writes signal.wav and
recorded.wav into OUT_DIR.
"""
import math
import os
import struct
import sys
import threading
import time

import jack
import numpy as np

TONE_HZ = 225.0
BURSTS = 3
BURST_SECONDS, GAP_SECONDS = 0.2, 0.4
TONE_SECONDS = 2.0
# The sung-like line: (MIDI note, cents off it). The app's default settings (C chromatic) take
# each note to its nearest semitone, which is the note it was meant to be.
SUNG_NOTES = [(62, 35.0), (65, -30.0), (67, 40.0), (71, -25.0)]
NOTE_SECONDS, GLIDE_SECONDS = 0.8, 0.06
VIBRATO_HZ, VIBRATO_CENTS = 5.5, 12.0
# Where a note's pitch is averaged, from its start: after the retune has settled, over exactly
# three vibrato cycles, so the vibrato averages out.
STEADY_FROM = 0.2
STEADY_SECONDS = 3.0 / VIBRATO_HZ


def hz_of(midi, cents=0.0):
    return 440.0 * 2.0 ** ((midi - 69 + cents / 100.0) / 12.0)


def build_signal(rate):
    """The whole signal, and where its pieces start (in samples)."""
    pieces, marks = [], {"bursts": [], "notes": []}
    at = lambda: sum(len(p) for p in pieces)
    silence = lambda seconds: pieces.append(np.zeros(int(seconds * rate), dtype=np.float32))

    silence(0.5)
    for _ in range(BURSTS):
        marks["bursts"].append(at())
        n = np.arange(int(BURST_SECONDS * rate))
        pieces.append((0.5 * np.cos(2 * math.pi * TONE_HZ * n / rate)).astype(np.float32))
        silence(GAP_SECONDS)

    marks["tone"] = at()
    n = np.arange(int(TONE_SECONDS * rate))
    pieces.append((0.5 * np.sin(2 * math.pi * TONE_HZ * n / rate)).astype(np.float32))
    marks["tone_end"] = at()
    silence(0.5)

    # Pitch per sample in cents above A4 = 440 Hz: each note held with vibrato, a glide into the
    # next one, harmonics falling off as a voice's do, a soft attack and release.
    marks["sung"] = at()
    cents = []
    for i, (midi, off) in enumerate(SUNG_NOTES):
        held = (midi - 69) * 100.0 + off
        t = np.arange(int(NOTE_SECONDS * rate)) / rate
        marks["notes"].append(at() + sum(len(c) for c in cents))
        cents.append(held + VIBRATO_CENTS * np.sin(2 * math.pi * VIBRATO_HZ * t))
        if i + 1 < len(SUNG_NOTES):
            nxt = (SUNG_NOTES[i + 1][0] - 69) * 100.0 + SUNG_NOTES[i + 1][1]
            cents.append(np.linspace(held, nxt, int(GLIDE_SECONDS * rate), endpoint=False))
    cents = np.concatenate(cents)
    phase = 2 * math.pi * np.cumsum(440.0 * 2.0 ** (cents / 1200.0)) / rate
    voice = sum(np.sin(k * phase) / k for k in range(1, 9))
    envelope = np.minimum(1.0, np.minimum(np.arange(len(voice)), np.arange(len(voice))[::-1]) / (0.03 * rate))
    pieces.append((0.35 * voice * envelope / np.max(np.abs(voice))).astype(np.float32))
    silence(0.5)
    return np.concatenate(pieces), marks


def write_wav(path, rate, values):
    payload = np.asarray(values, dtype="<f4").tobytes()
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(payload), b"WAVE", b"fmt ", 16, 3, 1,
                         rate, rate * 4, 4, 32, b"data", len(payload))
    with open(path, "wb") as f:
        f.write(header + payload)


def onset(x, begin, end, threshold=0.05):
    """First sample from begin whose magnitude passes the threshold, or -1."""
    hits = np.nonzero(np.abs(x[begin:end]) > threshold)[0]
    return begin + int(hits[0]) if len(hits) else -1


def frequency(x, rate, begin, end):
    """Of a sine, from its rising zero crossings, interpolated between samples."""
    seg = x[max(1, begin) - 1:end].astype(np.float64)
    rising = np.nonzero((seg[:-1] < 0.0) & (seg[1:] >= 0.0))[0]
    if len(rising) < 2:
        return 0.0
    exact = rising + seg[rising] / (seg[rising] - seg[rising + 1])
    return (len(exact) - 1) * rate / (exact[-1] - exact[0])


def pitch(x, rate, centre, lowest=200.0, highest=700.0, window=1024):
    """The fundamental of a harmonic sound around a sample (a cumulative-mean-normalised
    difference function), in Hz, or 0 when there is none."""
    frame = x[centre - window:centre + window].astype(np.float64)
    if len(frame) < 2 * window:
        return 0.0
    longest = int(rate / lowest) + 2
    d = np.array([np.sum((frame[:window] - frame[tau:tau + window]) ** 2) for tau in range(longest)])
    normalised = np.ones_like(d)
    normalised[1:] = d[1:] * np.arange(1, longest) / np.maximum(np.cumsum(d[1:]), 1e-12)
    shortest = int(rate / highest)
    below = np.nonzero(normalised[shortest:longest - 1] < 0.15)[0]
    if not len(below):
        return 0.0
    tau = shortest + int(below[0])
    while tau + 1 < longest - 1 and normalised[tau + 1] < normalised[tau]:
        tau += 1
    a, b, c = normalised[tau - 1], normalised[tau], normalised[tau + 1]
    shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c != 0 else 0.0
    return rate / (tau + shift)


def mean_cents_off(x, rate, start, midi):
    """Mean pitch over a note's steady stretch, in cents from the note."""
    first, count = start + int(STEADY_FROM * rate), int(STEADY_SECONDS * rate)
    hz = [pitch(x, rate, c) for c in range(first, first + count, int(0.005 * rate))]
    hz = [h for h in hz if h > 0]
    if len(hz) < 10:
        return float("nan")
    return float(np.mean([1200.0 * math.log2(h / hz_of(midi)) for h in hz]))


class Transport:
    """Plays the signal from a frame of the server's clock on and records from the same frame."""

    def __init__(self, signal, length):
        self.signal, self.recording = signal, np.zeros(length, dtype=np.float32)
        self.start = None
        self.xruns = 0
        self.done = threading.Event()

    def play(self, now, out):
        if self.start is None:
            out[:] = 0.0
            return
        i, n = now - self.start, len(out)
        out[:] = 0.0
        lo, hi = max(i, 0), min(i + n, len(self.signal))
        if lo < hi:
            out[lo - i:hi - i] = self.signal[lo:hi]

    def record(self, now, data):
        if self.start is None:
            return
        i, n = now - self.start, len(data)
        lo, hi = max(i, 0), min(i + n, len(self.recording))
        if lo < hi:
            self.recording[lo:hi] = data[lo - i:hi - i]
        if i + n >= len(self.recording):
            self.done.set()


def wait_for_ports(client, target, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ins = client.get_ports(target + ":", is_audio=True, is_input=True)
        outs = client.get_ports(target + ":", is_audio=True, is_output=True)
        if ins and outs:
            return ins[0], outs[0]
        time.sleep(0.1)
    return None, None


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("chain", "loop"):
        sys.exit(__doc__)
    mode, target, out_dir = sys.argv[1:]
    os.makedirs(out_dir, exist_ok=True)

    clients = [jack.Client("korvane-loop" if mode == "loop" else "korvane-player", no_start_server=True)]
    if mode == "chain":
        clients.append(jack.Client("korvane-recorder", no_start_server=True))
    player, recorder = clients[0], clients[-1]
    rate, period = player.samplerate, player.blocksize

    signal, marks = build_signal(rate)
    transport = Transport(signal, len(signal) + rate // 2)
    out_port = player.outports.register("out")
    in_port = recorder.inports.register("in")

    # The frame at the start of the cycle being processed is the same for every client in it.
    if mode == "loop":
        @player.set_process_callback
        def process(frames):
            now = player.last_frame_time
            transport.record(now, in_port.get_array())
            transport.play(now, out_port.get_array())
    else:
        @player.set_process_callback
        def play(frames):
            transport.play(player.last_frame_time, out_port.get_array())

        @recorder.set_process_callback
        def record(frames):
            transport.record(recorder.last_frame_time, in_port.get_array())

    for client in clients:
        @client.set_xrun_callback
        def xrun(delay):
            transport.xruns += 1

    target_in, target_out = wait_for_ports(player, target, 30)
    if target_in is None:
        print(f"error=no ports of the JACK client '{target}'")
        sys.exit(1)

    for client in clients:
        client.activate()
    # Patched as in a patchbay, ours first and then the others taken away, so TARGET's ports are
    # never left unconnected and nothing else is heard in between.
    feeding = [p.name for p in player.get_all_connections(target_in)]
    fed = [p.name for p in player.get_all_connections(target_out)]
    player.connect(out_port, target_in)
    recorder.connect(target_out, in_port)
    for other in feeding:
        player.disconnect(other, target_in)
    for other in fed:
        player.disconnect(target_out, other)
    time.sleep(1.0)   # the connections in place and the app running in the graph

    transport.xruns = 0
    transport.start = player.frame_time + 2 * period
    finished = transport.done.wait(len(transport.recording) / rate + 20.0)
    xruns = transport.xruns
    # The earlier connections back before ours go.
    for other in feeding:
        player.connect(other, target_in)
    for other in fed:
        player.connect(target_out, other)
    for client in clients:
        client.deactivate()
        client.close()

    x, y = signal, transport.recording
    write_wav(os.path.join(out_dir, "signal.wav"), rate, x)
    write_wav(os.path.join(out_dir, "recorded.wav"), rate, y)

    print(f"rate={rate}")
    print(f"period={period}")
    print(f"finished={int(finished)}")
    print(f"xruns={xruns}")
    lags = []
    for start in marks["bursts"]:
        came = onset(y, start, start + int(BURST_SECONDS * rate) + 4 * rate // 10)
        lags.append(came - onset(x, start, start + 1) if came >= 0 else -1)
    print("burst_lags=" + ",".join(str(lag) for lag in lags))
    lag = lags[0]

    # The corrected tone, from 50 ms after it comes back to its end, in 100 ms windows.
    first, last = marks["tone"] + lag + int(0.05 * rate), marks["tone_end"] + lag
    print(f"tone_input_hz={frequency(x, rate, marks['tone'], marks['tone_end']):.3f}")
    print(f"tone_hz={frequency(y, rate, first, last):.3f}")
    windows = [frequency(y, rate, w, w + rate // 10) for w in range(first, last - rate // 10 + 1, rate // 10)]
    print("tone_windows_hz=" + ",".join(f"{hz:.3f}" for hz in windows))

    before = [mean_cents_off(x, rate, start, midi) for start, (midi, _) in zip(marks["notes"], SUNG_NOTES)]
    after = [mean_cents_off(y, rate, start + lag, midi) for start, (midi, _) in zip(marks["notes"], SUNG_NOTES)]
    print("sung_notes=" + ",".join(str(midi) for midi, _ in SUNG_NOTES))
    print("sung_cents_before=" + ",".join(f"{c:.1f}" for c in before))
    print("sung_cents_after=" + ",".join(f"{c:.1f}" for c in after))


if __name__ == "__main__":
    main()
