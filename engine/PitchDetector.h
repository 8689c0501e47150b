#pragma once

#include "Correlator.h"
#include "DecimatingFilter.h"
#include "RangeLimits.h"
#include "SampleLimits.h"

#include <array>
#include <algorithm>
#include <cstdint>
#include <memory>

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

    static LagLimits compute (double decimatedRate, std::int32_t rangeIndex) noexcept;

    /** The same lags for a causal analysis, whose window is two periods of
        the range's lowest frequency (the longest lag), in whole hops. */
    static LagLimits causal (double decimatedRate, std::int32_t rangeIndex, std::int32_t hop) noexcept;
};

/** YIN pitch detector running on a low-passed, decimated copy of the input.
    De Cheveigné & Kawahara, "YIN, a fundamental frequency estimator for speech
    and music", JASA 111(4), 2002: difference function (step 2), cumulative-mean
    normalisation (3), absolute threshold (4) and parabolic interpolation (5).

    Two framings. Whole frames: every hopLength decimated values, the latest
    frameLength are analysed, the window at their start compared with the
    values after it. Causal: every `hop` values (a few milliseconds), the
    window is the newest values, two periods of the range's lowest frequency
    (two of the held pitch's, at least 10 ms, while one is held), compared
    with the values before it; each hop's share of the difference function
    is summed once when the hop arrives and kept, so an analysis costs one
    hop's products plus a sum over the kept hops, whatever its window. Right
    after silence, the comparisons that reach back into it are left out.

    In both framings a dip at twice the lag much deeper than a shallow first
    one is taken as the period (a voice whose two halves are alike).

    Audio thread only; nothing here allocates but prepare. */
class PitchDetector
{
public:
    static constexpr int frameLength = 1024;
    static constexpr int hopLength = 128;
    static constexpr int maxLagCount = 402;

    PitchDetector();
    ~PitchDetector();
    PitchDetector (PitchDetector&&) noexcept;
    PitchDetector& operator= (PitchDetector&&) noexcept;

    /** Sets the rates and the anti-alias filter for a (clamped) host sample
        rate, and allocates the transform workspace (the only allocation),
        large enough for spans of largestSharedSpan values as well. */
    void prepare (double sampleRate, int largestSharedSpan = 0);

    /** The same for the causal framing, with analyses about hopSeconds
        apart (a whole number of filter blocks). Allocates the kept hops. */
    void prepareCausal (double sampleRate, double hopSeconds, int largestSharedSpan = 0);

    bool isCausal() const noexcept { return causal; }

    /** Decimated values from one analysis to the next. */
    std::int32_t getHop() const noexcept { return hop; }

    /** Clears the history and the result; coefficients and rates stay. */
    void reset() noexcept;

    /** Filters and decimates one sanitised input sample. Returns true when an
        analysis is due (the caller then runs analyse and the frame decision). */
    bool pushSample (double x) noexcept
    {
        bool analysisDue = false;
        pushSamples (&x, 1, analysisDue);
        return analysisDue;
    }

    /** Filters and decimates sanitised samples until an analysis falls due.
        Returns how many were taken; analysisDue tells whether the last one
        taken completed the hop. Samples are filtered four decimation groups
        at a time; those of an unfinished block wait for the rest of it. */
    int pushSamples (const double* x, int count, bool& analysisDue) noexcept;

    /** Analyses the latest 1024 decimated samples and sets detectedHz,
        confidence and voiced. The difference function comes from one
        cross-correlation by real FFT plus running energy sums; before
        prepare, or if the workspace could not be made, it falls back to the
        direct sums. Causal: analyses the window ending at the newest value. */
    void analyse (std::int32_t rangeIndex) noexcept;

    /** The same analysis with the difference function summed directly, one
        lag at a time over the whole window: the reference the fast path (by
        transform, or causally from the kept hops' sums) is checked against. */
    void analyseReference (std::int32_t rangeIndex) noexcept;

    /** The correlator the analyses use between them, for others on the same thread. */
    Correlator& getCorrelator() noexcept { return correlator; }

    /** The anti-alias sections in use (their coefficients). */
    const std::array<Biquad, 2>& getSections() const noexcept { return filter.getSections(); }

    // Result of the last analysis.
    double detectedHz = 0.0;
    double confidence = 0.0;
    bool voiced = false;

    // The rates in use.
    std::int32_t decimationFactor = 4;
    double sampleRate = defaultSampleRate;
    double decimatedRate = 12000.0;

private:
    DecimatingFilter filter;
    std::array<double, DecimatingFilter::groupsPerBlock * DecimatingFilter::largestFactor> pending {};   // inputs of an unfinished block
    std::int32_t pendingCount = 0;
    std::array<float, frameLength> decimatedRing {};
    std::array<float, frameLength> frameBuffer {};
    std::array<double, maxLagCount> normalisedDifference {};
    std::array<double, maxLagCount> difference {};
    std::int32_t writeIndex = 0;
    std::int32_t fillCount = 0;
    std::int32_t hopCounter = 0;

    // Causal framing: each kept hop's difference function (lags
    // 0..causalLags, the row of hop h at h mod keptHops) and its sum and sum
    // of squares; the newest hop and the lags before it as doubles, newest
    // first.
    bool causal = false;
    std::int32_t hop = hopLength;
    std::int32_t causalLags = 0;
    std::int32_t keptHops = 0;
    std::int64_t hopsDone = 0;
    std::unique_ptr<double[]> hopDifferences, hopMoments;
    std::unique_ptr<float[]> newestFirst;
    std::array<float, maxLagCount> partialSums {};
    // Values since the signal last started after a silent hop, and the
    // running energies of the first causalLags + 1 of them.
    std::int64_t valuesSinceOnset = 0;
    double previousHopMeanSquare = 0.0;
    double heldPeriod = 0.0;   // decimated samples, while the last analysis found a pitch
    std::unique_ptr<double[]> onsetEnergy;

    /** Stores decimated values in the ring and counts them towards the
        next analysis; returns whether one falls due with the last. */
    bool storeDecimated (const float* values, int n) noexcept;

    /** Decimated values still to come before the next analysis is due. */
    int valuesUntilAnalysis() const noexcept
    {
        if (causal)
            return std::max (1, hop - hopCounter);

        return fillCount < frameLength ? frameLength - fillCount : std::max (1, hopLength - hopCounter);
    }

    /** directSums: each lag's difference summed over the window value by
        value, the reference the kept hops' sums are checked against. */
    void analyseCausal (std::int32_t rangeIndex, bool directSums = false) noexcept;

    /** Copies the ring into frameBuffer in time order, removes the mean and
        returns the mean square. */
    double prepareFrame() noexcept;
    double directDifference (int lag, int windowLength) const noexcept;
    void computeDifferenceDirect (const LagLimits&) noexcept;
    void computeDifferenceByTransform (const LagLimits&, double frameEnergy, double windowEnergy) noexcept;
    void normaliseDifference (const LagLimits&) noexcept;
    void pickPeriod (const LagLimits&) noexcept;
    void analyseWith (std::int32_t rangeIndex, bool useTransform) noexcept;

    Correlator correlator;
    std::array<double, maxLagCount> correlation {};
    std::array<double, maxLagCount> runningSums {};
};

} // namespace korvane
