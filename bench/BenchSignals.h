#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace korvane::bench
{
/** A voiced test signal: a harmonic tone with vibrato that changes note every
    half second (sung-line-like), deterministic. */
inline std::vector<double> voicedSignal (double fs, double seconds)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    const double notesHz[] { 220.0, 247.5, 262.0, 294.5, 330.0, 349.0, 392.5, 436.0 };
    const auto length = (std::size_t) (fs * seconds);
    std::vector<double> out (length);
    double phase = 0.0;

    for (std::size_t i = 0; i < length; ++i)
    {
        const auto t = (double) i / fs;
        const auto note = notesHz[(std::size_t) (t / 0.5) % 8];
        const auto hz = note * (1.0 + 0.01 * std::sin (twoPi * 5.5 * t));
        phase += twoPi * hz / fs;
        out[i] = 0.3 * std::sin (phase) + 0.15 * std::sin (2.0 * phase + 0.4) + 0.08 * std::sin (3.0 * phase + 1.3)
               + 0.04 * std::sin (4.0 * phase + 2.1);
    }
    return out;
}
} // namespace korvane::bench
