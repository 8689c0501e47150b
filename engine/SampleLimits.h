#pragma once

// The limits every part of the program applies to sample rates and samples:
// the engine, the plug-in shells and the offline renderer read them from
// here, so what one of them accepts the others accept too.

#include <algorithm>
#include <cmath>

namespace korvane
{

/** The sample rates the engine supports. The plug-in shells run a host's
    rate outside them at the nearest one; the renderer refuses such a file,
    since its audio really is at that rate. */
inline constexpr double lowestSampleRate = 8000.0;
inline constexpr double highestSampleRate = 384000.0;

/** The rate assumed where none is known (before preparation, or a host
    that passes something that is not a number). */
inline constexpr double defaultSampleRate = 48000.0;

/** The largest sample magnitude taken into or given out of the engine (+24
    dBFS): far above any real level, and a hostile input cannot drive the
    filters and grain sums towards overflow. */
inline constexpr double sampleLimit = 16.0;

/** The rate to run at for a requested one: rates outside the supported range
    run at the nearest supported rate (infinities included); a NaN rate, from a
    broken host, runs at defaultSampleRate. */
constexpr double clampSampleRate (double requested) noexcept
{
    if (requested != requested)   // NaN; std::isnan is not constexpr before C++23
        return defaultSampleRate;

    return requested < lowestSampleRate ? lowestSampleRate : std::min (requested, highestSampleRate);
}

/** Whether a rate can be processed as it is, without clamping. */
constexpr bool isSupportedSampleRate (double rate) noexcept
{
    return rate >= lowestSampleRate && rate <= highestSampleRate;
}

/** A sample fit for the signal path: non-finite values become 0 and the rest
    are limited to +-sampleLimit. */
inline double sanitiseSample (double x) noexcept
{
    if (! std::isfinite (x))
        return 0.0;

    return std::clamp (x, -sampleLimit, sampleLimit);
}

} // namespace korvane
