#pragma once

#include "Correlator.h"
#include "DecimatingFront.h"
#include "YinPeriod.h"

#include <array>
#include <cstdint>

namespace korvane
{

/** YIN over whole frames, for the look-ahead timing: every hopLength
    decimated values, the latest frameLength (the front's whole ring) are
    analysed, the window at their start compared with the values after it.
    The difference function comes from one cross-correlation by real FFT
    plus running energy sums, or from direct sums where no transform can be
    made.

    Audio thread only; nothing here allocates. */
class WholeFrameYin
{
public:
    static constexpr int frameLength = DecimatingFront::ringLength;
    static constexpr int hopLength = 128;

    /** Nothing is kept from one analysis to the next. */
    void reset() noexcept {}

    /** Analyses the front's latest frame by transform where the correlator
        can make one, by direct sums where not. */
    PitchEstimate analyse (const DecimatingFront&, std::int32_t rangeIndex, Correlator&) noexcept;

    /** The same analysis with the difference function summed directly, one
        lag at a time over the whole window: the reference the transform is
        checked against. */
    PitchEstimate analyseReference (const DecimatingFront&, std::int32_t rangeIndex) noexcept;

private:
    /** Copies the ring into frameBuffer in time order, removes the mean and
        returns the mean square. */
    double prepareFrame (const DecimatingFront&) noexcept;
    double directDifference (int lag, int windowLength) const noexcept;
    void computeDifferenceDirect (const LagLimits&) noexcept;
    void computeDifferenceByTransform (const LagLimits&, Correlator&, double frameEnergy, double windowEnergy) noexcept;

    /** correlator: the transform's, or nullptr for direct sums. */
    PitchEstimate analyseWith (const DecimatingFront&, std::int32_t rangeIndex, Correlator* correlator) noexcept;

    std::array<float, frameLength> frameBuffer {};
    std::array<double, YinPeriod::maxLagCount> correlation {};
    YinPeriod yin;
};

} // namespace korvane
