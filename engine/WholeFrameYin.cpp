#include "WholeFrameYin.h"
#include "VectorClones.h"

#include <algorithm>

namespace korvane
{

namespace
{
    /** Sum of eight partial sums, in a fixed order. */
    inline double combine (const double* partial) noexcept
    {
        return ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
    }

    /** The frame in time order with its mean removed, as the detector's
        float frame and as the transform's inputs (the whole frame as the
        span, its first `window` values zero-padded as the pattern), with
        the frame's mean square and the window's energy. Every sum is kept in
        eight partial sums, value i in sum i mod 8; each pass is a plain loop
        over eight lanes without conditions, so that it vectorises. */
    KORVANE_WIDE_VECTOR_CLONES
    void prepareTransformFrame (const float* __restrict ring, int writeIndex, int window, float* __restrict frame,
                                double* __restrict span, double* __restrict pattern,
                                double& meanSquare, double& windowEnergy) noexcept
    {
        constexpr int length = WholeFrameYin::frameLength;

        // Oldest sample first: the ring from the write position on, then its start.
        std::copy_n (ring + writeIndex, length - writeIndex, frame);
        std::copy_n (ring, writeIndex, frame + (length - writeIndex));

        double partial[8] {};
        for (int k = 0; k < length; k += 8)
            for (int lane = 0; lane < 8; ++lane)
                partial[lane] += (double) frame[k + lane];

        const auto mean = (float) (combine (partial) * (1.0 / length));
        double squares[8] {};

        for (int k = 0; k < length; k += 8)
            for (int lane = 0; lane < 8; ++lane)
            {
                const auto value = frame[k + lane] - mean;
                frame[k + lane] = value;
                span[k + lane] = (double) value;
                squares[lane] += (double) (value * value);
            }

        meanSquare = combine (squares) * (1.0 / length);

        // The window's energy over the whole blocks inside it, then the
        // block it ends in (adding nothing for the values past its end).
        double windowSquares[8] {};
        const auto wholeBlocks = window / 8 * 8;

        for (int k = 0; k < wholeBlocks; k += 8)
            for (int lane = 0; lane < 8; ++lane)
                windowSquares[lane] += span[k + lane] * span[k + lane];

        for (int i = wholeBlocks; i < window; ++i)
            windowSquares[i - wholeBlocks] += span[i] * span[i];

        windowEnergy = combine (windowSquares);

        std::copy_n (span, window, pattern);
        std::fill (pattern + window, pattern + length, 0.0);
    }
} // namespace

PitchEstimate WholeFrameYin::analyse (const DecimatingFront& front, std::int32_t rangeIndex, Correlator& correlator) noexcept
{
    return analyseWith (front, rangeIndex, correlator.canCorrelate (frameLength) ? &correlator : nullptr);
}

PitchEstimate WholeFrameYin::analyseReference (const DecimatingFront& front, std::int32_t rangeIndex) noexcept
{
    return analyseWith (front, rangeIndex, nullptr);
}

PitchEstimate WholeFrameYin::analyseWith (const DecimatingFront& front, std::int32_t rangeIndex, Correlator* correlator) noexcept
{
    const auto decimatedRate = front.getDecimatedRate();
    const auto limits = LagLimits::compute (decimatedRate, rangeIndex);
    double meanSquare = 0.0, windowEnergy = 0.0;

    if (correlator != nullptr)
    {
        const auto inputs = correlator->inputsFor (frameLength);
        prepareTransformFrame (front.getRing().data(), front.getWriteIndex(), limits.windowLength, frameBuffer.data(),
                               inputs.span, inputs.pattern, meanSquare, windowEnergy);
    }
    else
    {
        meanSquare = prepareFrame (front);
    }

    // About -70 dBFS RMS: below this the frame counts as silence, however periodic.
    if (meanSquare < 1e-7)
        return {};

    if (correlator != nullptr)
        computeDifferenceByTransform (limits, *correlator, meanSquare * frameLength, windowEnergy);
    else
        computeDifferenceDirect (limits);

    return yin.pick (limits, decimatedRate);
}

double WholeFrameYin::prepareFrame (const DecimatingFront& front) noexcept
{
    // Oldest sample first: the ring from the write position on, then its start.
    const auto& ring = front.getRing();
    const auto writeIndex = front.getWriteIndex();
    const auto tail = frameLength - writeIndex;
    std::copy_n (ring.begin() + writeIndex, tail, frameBuffer.begin());
    std::copy_n (ring.begin(), writeIndex, frameBuffer.begin() + tail);

    double sum = 0.0;
    for (const auto value : frameBuffer)
        sum += (double) value;

    const auto mean = (float) (sum * (1.0 / frameLength));
    double squares = 0.0;

    for (auto& value : frameBuffer)
    {
        value -= mean;
        squares += (double) (value * value);
    }

    return squares * (1.0 / frameLength);
}

double WholeFrameYin::directDifference (int lag, int windowLength) const noexcept
{
    const auto* frame = frameBuffer.data();
    double d = 0.0;

    for (int k = 0; k < windowLength; ++k)
    {
        const auto delta = (double) (frame[k] - frame[k + lag]);
        d += delta * delta;
    }

    return d;
}

void WholeFrameYin::computeDifferenceDirect (const LagLimits& limits) noexcept
{
    for (int lag = 1; lag <= limits.maxLag; ++lag)
        yin.difference[(std::size_t) lag] = directDifference (lag, limits.windowLength);
}

void WholeFrameYin::computeDifferenceByTransform (const LagLimits& limits, Correlator& correlator, double frameEnergy, double windowEnergy) noexcept
{
    // d(lag) = sum over the window of (x[k] - x[k+lag])^2
    //        = E(0) + E(lag) - 2 r(lag), with E(lag) the energy of the W values
    // starting at lag and r the cross-correlation of the first W values with
    // the frame, whose inputs are ready in the correlator.
    const auto window = limits.windowLength;
    const auto* frame = frameBuffer.data();
    correlator.correlateInputs (window, frameLength, limits.maxLag + 1, correlation.data());

    // The transform's rounding error scales with the energies involved, not
    // with d: where d comes out this close to zero it is no evidence of a
    // period (a silent head before a late onset makes it pure rounding
    // noise), so it is summed directly instead, as the reference does.
    const auto roundingFloor = 1e-12 * (windowEnergy + frameEnergy);
    auto lagEnergy = windowEnergy;

    for (int lag = 1; lag <= limits.maxLag; ++lag)
    {
        const auto leaving = (double) frame[lag - 1];
        const auto entering = (double) frame[lag - 1 + window];
        lagEnergy += entering * entering - leaving * leaving;
        const auto d = windowEnergy + lagEnergy - 2.0 * correlation[(std::size_t) lag];
        yin.difference[(std::size_t) lag] = d > roundingFloor ? d : directDifference (lag, window);
    }
}

} // namespace korvane
