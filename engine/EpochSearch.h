#pragma once

#include "Correlator.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace korvane
{

/** The engine's input ring as the grain code reads it: absolute sample
    indices, masked into the ring. */
struct RingView
{
    const double* samples;
    std::int64_t size;   // a power of two

    double at (std::int64_t index) const noexcept { return samples[(std::size_t) (index & (size - 1))]; }

    /** count values from absolute index start on, unwrapped. */
    void copy (std::int64_t start, std::size_t count, double* destination) const noexcept;

    /** The same values in place where they do not wrap the ring, else copied into scratch. */
    const double* contiguous (std::int64_t start, std::size_t count, double* scratch) const noexcept;
};

/** Where voiced grains are cut: their epochs.

    A grain that follows another voiced grain is cut where the waveform best
    matches the previous grain's: the candidate within 0.15 periods of where
    the previous epoch's point of the waveform should recur whose period
    correlates best (normalised) with the period around the previous epoch,
    refined by a parabola. Grains cut at the same point of every period keep
    the output periodic. The first grain of a voiced passage goes by the
    largest sample near its mark.

    The fast search finds the same epochs as the straightforward one to
    rounding: it correlates the candidates side by side in vector blocks,
    summing each in the same order, or by FFT when the periods are long.
    The vector blocks first screen every candidate in single precision, then
    sum in double only those the screen's error bound cannot rule out.
    Audio thread, except prepare. */
class EpochSearch
{
public:
    /** How far, in periods, the searches reach: the largest sample is sought
        within largestSampleReach of its centre; a matching epoch within
        matchReach of where the previous one recurs, each candidate compared
        over matchHalfSpan either side (plus the refinement's neighbours). */
    static constexpr double largestSampleReach = 0.55;
    static constexpr double matchReach = 0.15;
    static constexpr double matchHalfSpan = 0.5;

    /** Sizes the scratch for the longest period at this rate. Allocates. */
    void prepare (double sampleRate);

    /** The longest span the fast search correlates by FFT at this rate. */
    int largestTransformSpan() const noexcept { return transformSpan; }

    /** The largest sample within largestSampleReach periods of centre (the earliest of
        equal ones), refined by a parabola through it and its neighbours. */
    static double findLargestSample (const RingView& ring, std::int64_t centre, double period) noexcept;

    double findMatching (const RingView& ring, double markPosition, double period, double previousEpoch,
                         Correlator& correlator) noexcept;

    /** The same search, one candidate at a time. */
    static double findMatchingReference (const RingView& ring, double markPosition, double period, double previousEpoch) noexcept;

private:
    /** The search's candidates screened in single precision, then the ones
        that could still be the best summed in double. Sets best and the
        similarities around it; false where single precision would not be
        exact enough (nothing is set then). */
    bool screenInSingle (const double* previousPeriod, const double* span, std::size_t length, std::size_t count,
                         const double* energies, double previousEnergy, double* similarities, std::size_t& best) noexcept;

    std::unique_ptr<double[]> scratch;
    std::size_t scratchCapacity = 0;
    std::unique_ptr<float[]> singleScratch;
    std::size_t singleScratchCapacity = 0;
    int transformSpan = 0;
};

} // namespace korvane
