#pragma once

#include "DecimatingFront.h"
#include "YinPeriod.h"

#include <array>
#include <cstdint>
#include <memory>

namespace korvane
{

/** YIN with causal timing, for the live timing: every `hop` decimated
    values (a few milliseconds), the window is the newest values, two
    periods of the range's lowest frequency (two of the held pitch's, at
    least 10 ms, while one is held), compared with the values before it.
    Each hop's share of the difference function is summed once when the hop
    arrives and kept, so an analysis costs one hop's products plus a sum
    over the kept hops, whatever its window. Right after silence, the
    comparisons that reach back into it are left out.

    Audio thread only; nothing here allocates but prepare. */
class CausalYin
{
public:
    /** Decimated values between analyses about hopSeconds apart: a whole
        number of filter blocks, at least one. */
    static std::int32_t hopFor (double decimatedRate, double hopSeconds) noexcept;

    /** Sizes the kept hops for the widest range at this rate and hop, and
        clears them. Allocates. */
    void prepare (double decimatedRate, std::int32_t hop);

    void reset() noexcept;

    /** Takes the hop the front has just completed and analyses the window
        ending at its newest value. */
    PitchEstimate analyse (const DecimatingFront& front, std::int32_t rangeIndex) noexcept { return analyseWith (front, rangeIndex, false); }

    /** The same analysis with each lag's difference summed over the window
        value by value: the reference the kept hops' sums are checked against. */
    PitchEstimate analyseReference (const DecimatingFront& front, std::int32_t rangeIndex) noexcept { return analyseWith (front, rangeIndex, true); }

private:
    PitchEstimate analyseWith (const DecimatingFront&, std::int32_t rangeIndex, bool directSums) noexcept;

    /** Keeps the newest hop's share of the difference function and its
        moments, and follows where the signal last started. */
    void takeHop (const DecimatingFront&) noexcept;

    /** Each lag's sum as a mean over the comparisons that hold evidence;
        returns the last lag that holds any. */
    std::int64_t meanOverEvidence (const LagLimits&) noexcept;

    // Each kept hop's difference function (lags 0..lags, the row of hop h
    // at h mod keptHops) and its sum and sum of squares; the newest hop and
    // the lags before it as floats, newest first.
    std::int32_t hop = 0;
    std::int32_t lags = 0;
    std::int32_t keptHops = 0;
    std::int64_t hopsDone = 0;
    std::unique_ptr<double[]> hopDifferences, hopMoments;
    std::unique_ptr<float[]> newestFirst;
    std::array<float, YinPeriod::maxLagCount> partialSums {};
    // Values since the signal last started after a silent hop, and the
    // running energies of the first lags + 1 of them.
    std::int64_t valuesSinceOnset = 0;
    double previousHopMeanSquare = 0.0;
    double heldPeriod = 0.0;   // decimated samples, while the last analysis found a pitch
    std::unique_ptr<double[]> onsetEnergy;
    YinPeriod yin;
};

} // namespace korvane
