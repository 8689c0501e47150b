#pragma once

// Test signals, free of the framework, for every test folder (engine, plug-in,
// renderer, hosting) and the Windows host check. Every generator takes its
// arguments in one order: frequency, sample rate, length in samples,
// amplitude, then anything further; the sample type is chosen by the caller
// (double by default, float for host buffers and files).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::test
{

inline constexpr double twoPi = 6.283185307179586476925286766559;

/** The number of samples in a duration, rounded to the nearest. */
inline std::size_t samplesIn (double seconds, double sampleRate)
{
    return (std::size_t) std::llround (seconds * sampleRate);
}

/** amplitude * sin (2 pi hz n / sampleRate) for n from firstIndex on, so a
    signal made in pieces carries its phase from one piece to the next. */
template <typename Sample = double>
std::vector<Sample> sine (double hz, double sampleRate, std::size_t numSamples, double amplitude = 0.5, std::size_t firstIndex = 0)
{
    std::vector<Sample> out (numSamples);

    for (std::size_t i = 0; i < numSamples; ++i)
        out[i] = (Sample) (amplitude * std::sin (twoPi * hz * (double) (i + firstIndex) / sampleRate));

    return out;
}

/** A voice-like harmonic tone: a few decaying harmonics, peak below amplitude. */
template <typename Sample = double>
std::vector<Sample> harmonicTone (double hz, double sampleRate, std::size_t numSamples, double amplitude = 0.4)
{
    std::vector<Sample> out (numSamples);

    for (std::size_t i = 0; i < numSamples; ++i)
    {
        const auto phase = twoPi * hz * (double) i / sampleRate;
        out[i] = (Sample) (amplitude * (0.6 * std::sin (phase) + 0.25 * std::sin (2.0 * phase + 0.3) + 0.1 * std::sin (3.0 * phase + 1.1)));
    }

    return out;
}

/** Deterministic white noise, uniform in [-amplitude, amplitude]; the same
    seed gives the same samples on every machine. */
template <typename Sample = double>
std::vector<Sample> noise (std::size_t numSamples, double amplitude, std::uint32_t seed = 12345u)
{
    std::vector<Sample> out (numSamples);
    auto state = seed;

    for (auto& v : out)
    {
        state = state * 1664525u + 1013904223u;
        v = (Sample) (amplitude * (2.0 * (double) (state >> 8) / 16777216.0 - 1.0));
    }

    return out;
}

/** The signal with a linear fade-in over its first fadeSamples, so it does
    not start with a step. */
template <typename Sample>
std::vector<Sample> fadedIn (std::vector<Sample> signal, std::size_t fadeSamples)
{
    for (std::size_t i = 0; i < fadeSamples && i < signal.size(); ++i)
        signal[i] = (Sample) ((double) signal[i] * (double) i / (double) fadeSamples);

    return signal;
}

} // namespace korvane::test
