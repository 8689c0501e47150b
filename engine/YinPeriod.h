#pragma once

#include <array>
#include <cstdint>

namespace korvane
{

/** The lag window of one analysis, derived from the decimated rate and the range. */
struct LagLimits
{
    double lowHz;
    double highHz;
    std::int32_t minLag;
    std::int32_t maxLag;
    std::int32_t windowLength;

    /** The lags of a whole-frame analysis: its window is the frame less the longest lag. */
    static LagLimits compute (double decimatedRate, std::int32_t rangeIndex) noexcept;

    /** The same lags for a causal analysis, whose window is two periods of
        the range's lowest frequency (the longest lag), in whole hops. */
    static LagLimits causal (double decimatedRate, std::int32_t rangeIndex, std::int32_t hop) noexcept;
};

/** What one analysis found: a pitch with its confidence, or none. */
struct PitchEstimate
{
    double hz = 0.0;
    double confidence = 0.0;
    bool voiced = false;
};

/** What both timings' YIN does with a difference function, however it was
    summed. De Cheveigné & Kawahara, "YIN, a fundamental frequency estimator
    for speech and music", JASA 111(4), 2002: cumulative-mean normalisation
    (step 3), absolute threshold (4) and parabolic interpolation (5); and a
    dip at twice the lag much deeper than a shallow first one is taken as
    the period (a voice whose two halves are alike).

    The analysis fills `difference` for lags 0..maxLag + 1 and calls pick. */
class YinPeriod
{
public:
    static constexpr int maxLagCount = 402;

    std::array<double, maxLagCount> difference {};

    /** The period the difference function shows within the limits, if any. */
    PitchEstimate pick (const LagLimits&, double decimatedRate) noexcept;

private:
    std::array<double, maxLagCount> normalised {};
    std::array<double, maxLagCount> runningSums {};
};

} // namespace korvane
