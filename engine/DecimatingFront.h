#pragma once

#include "DecimatingFilter.h"
#include "SampleLimits.h"

#include <array>
#include <cstdint>

namespace korvane
{

/** The detector's input, the same for both timings: the input low-passed
    and decimated to about 12 kHz, the latest ringLength decimated values in
    a ring, and the count towards the next analysis (the first once
    firstAnalysis values have arrived, then one every hop).

    Audio thread only; nothing here allocates. */
class DecimatingFront
{
public:
    static constexpr int ringLength = 1024;

    /** Sets the rates and the anti-alias filter for a (clamped) host sample
        rate and clears the state; the analysis times stay. */
    void prepare (double sampleRate) noexcept;

    /** When analyses fall due, in decimated values: both whole numbers of
        filter blocks (groupsPerBlock values). Clears the state. */
    void setAnalysisTimes (std::int32_t firstAnalysis, std::int32_t hop) noexcept;

    /** Clears the history; coefficients, rates and timing stay. */
    void reset() noexcept;

    /** Filters and decimates sanitised samples until an analysis falls due.
        Returns how many were taken; analysisDue tells whether the last one
        taken completed the hop. Samples are filtered four decimation groups
        at a time; those of an unfinished block wait for the rest of it. */
    int pushSamples (const double* x, int count, bool& analysisDue) noexcept;

    /** Decimated values from one analysis to the next. */
    std::int32_t getHop() const noexcept { return hop; }

    /** The ring: the newest value is just before the write index, the oldest at it. */
    const std::array<float, ringLength>& getRing() const noexcept { return ring; }
    std::int32_t getWriteIndex() const noexcept { return writeIndex; }

    /** The anti-alias sections in use (their coefficients). */
    const std::array<Biquad, 2>& getSections() const noexcept { return filter.getSections(); }

    std::int32_t getDecimationFactor() const noexcept { return decimationFactor; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getDecimatedRate() const noexcept { return decimatedRate; }

private:
    /** Stores decimated values in the ring and counts them towards the
        next analysis; returns whether one falls due with the last. Callers
        never pass more than are due. */
    bool storeDecimated (const float* values, int n) noexcept;

    /** Decimated values still to come before the next analysis is due. */
    int valuesUntilAnalysis() const noexcept { return nextAnalysis - sinceAnalysis > 1 ? nextAnalysis - sinceAnalysis : 1; }

    DecimatingFilter filter;
    std::array<double, DecimatingFilter::groupsPerBlock * DecimatingFilter::largestFactor> pending {};   // inputs of an unfinished block
    std::int32_t pendingCount = 0;
    std::array<float, ringLength> ring {};
    std::int32_t writeIndex = 0;

    // Until told otherwise, a whole frame's times: the first analysis once
    // the ring is full, then one every 128 values.
    std::int32_t firstAnalysis = ringLength;
    std::int32_t hop = 128;
    std::int32_t nextAnalysis = ringLength;   // values from the last analysis (or the start) to the next
    std::int32_t sinceAnalysis = 0;

    std::int32_t decimationFactor = 4;
    double sampleRate = defaultSampleRate;
    double decimatedRate = 12000.0;
};

} // namespace korvane
