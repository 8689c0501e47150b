#!/usr/bin/env python3
"""Test signals for the outside-host checks, with nothing but the standard library.

  wavtool.py sine HZ SECONDS RATE FILE     write a mono 32-bit float WAV sine (amplitude 0.5)
  wavtool.py frequency FILE FROM TO        print the frequency between FROM and TO seconds
  wavtool.py info FILE                     print channels, rate, frames
  wavtool.py delay DRY WET                 print the lag at which WET equals DRY sample for sample, or -1
"""
import math
import struct
import sys
import wave

FLOAT = 3   # WAVE_FORMAT_IEEE_FLOAT


def read(path):
    """Channels, rate and the first channel's samples of a 16-bit PCM or 32-bit float WAV."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    kind, channels, rate, _, _, bits = fmt
    if kind == 0xFFFE:   # WAVE_FORMAT_EXTENSIBLE: the real format is in the sub-format
        kind = struct.unpack_from("<H", data, data.index(b"fmt ") + 8 + 24)[0]
    if (kind, bits) == (FLOAT, 32):
        values = struct.unpack(f"<{len(samples) // 4}f", samples[:len(samples) // 4 * 4])
    elif (kind, bits) == (1, 16):
        values = [v / 32768.0 for v in struct.unpack(f"<{len(samples) // 2}h", samples[:len(samples) // 2 * 2])]
    else:
        raise SystemExit(f"{path}: format {kind}, {bits} bits not supported")
    return channels, rate, list(values[0::channels])


def write_float(path, rate, values):
    payload = struct.pack(f"<{len(values)}f", *values)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(payload), b"WAVE", b"fmt ", 16, FLOAT, 1,
                         rate, rate * 4, 4, 32, b"data", len(payload))
    with open(path, "wb") as f:
        f.write(header + payload)


def frequency(values, rate, begin, end):
    """From rising zero crossings, interpolated between samples."""
    first = last = None
    periods = 0
    for i in range(max(1, begin), min(end, len(values))):
        a, b = values[i - 1], values[i]
        if a < 0.0 <= b:
            position = i - 1 + a / (a - b)
            if first is None:
                first = position
            else:
                periods += 1
            last = position
    return periods * rate / (last - first) if periods else 0.0


def main(argv):
    if len(argv) == 6 and argv[1] == "sine":
        hz, seconds, rate = float(argv[2]), float(argv[3]), int(argv[4])
        write_float(argv[5], rate, [0.5 * math.sin(2 * math.pi * hz * i / rate) for i in range(int(seconds * rate))])
    elif len(argv) == 5 and argv[1] == "frequency":
        _, rate, values = read(argv[2])
        print(f"{frequency(values, rate, int(float(argv[3]) * rate), int(float(argv[4]) * rate)):.3f}")
    elif len(argv) == 3 and argv[1] == "info":
        channels, rate, values = read(argv[2])
        print(channels, rate, len(values))
    elif len(argv) == 4 and argv[1] == "delay":
        _, _, dry = read(argv[2])
        _, _, wet = read(argv[3])
        for lag in range(len(wet)):
            if all(wet[i] == dry[i - lag] for i in range(lag, len(wet))) and any(wet[lag:]):
                print(lag)
                return 0
        print(-1)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
