#pragma once

#include "CausalYin.h"
#include "Correlator.h"
#include "DecimatingFront.h"
#include "RangeLimits.h"
#include "SampleLimits.h"
#include "WholeFrameYin.h"
#include "YinPeriod.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <variant>

namespace korvane
{

/** The engine's pitch detector: YIN on a low-passed, decimated copy of the
    input (DecimatingFront), with one of two timings, each in its own class
    and sharing the normalisation and period picking (YinPeriod). Whole
    frames (WholeFrameYin), for the look-ahead: every hopLength decimated
    values, the latest frameLength analysed. Causal (CausalYin), for live
    input: every few milliseconds, the window ending at the newest value.

    Audio thread only; nothing here allocates but the prepare calls. */
class PitchDetector
{
public:
    static constexpr int frameLength = WholeFrameYin::frameLength;
    static constexpr int hopLength = WholeFrameYin::hopLength;
    static constexpr int maxLagCount = YinPeriod::maxLagCount;

    PitchDetector();
    ~PitchDetector();
    PitchDetector (PitchDetector&&) noexcept;
    PitchDetector& operator= (PitchDetector&&) noexcept;

    /** Whole frames: sets the rates and the anti-alias filter for a
        (clamped) host sample rate, and allocates the transform workspace
        (the only allocation), large enough for spans of largestSharedSpan
        values as well. */
    void prepare (double sampleRate, int largestSharedSpan = 0);

    /** The causal timing, with analyses about hopSeconds apart (a whole
        number of filter blocks). Allocates the workspace and the kept hops. */
    void prepareCausal (double sampleRate, double hopSeconds, int largestSharedSpan = 0);

    bool isCausal() const noexcept { return std::holds_alternative<CausalYin> (timing); }

    /** Decimated values from one analysis to the next. */
    std::int32_t getHop() const noexcept { return front.getHop(); }

    /** Clears the history and the result; coefficients and rates stay. */
    void reset() noexcept;

    /** Filters and decimates one sanitised input sample. Returns true when an
        analysis is due (the caller then runs analyse and the frame decision). */
    bool pushSample (double x) noexcept
    {
        bool analysisDue = false;
        front.pushSamples (&x, 1, analysisDue);
        return analysisDue;
    }

    /** Filters and decimates sanitised samples until an analysis falls due.
        Returns how many were taken; analysisDue tells whether the last one
        taken completed the hop. */
    int pushSamples (const double* x, int count, bool& analysisDue) noexcept { return front.pushSamples (x, count, analysisDue); }

    /** Runs the timing's analysis and sets detectedHz, confidence and voiced.
        Whole frames come by transform (direct sums before prepare, or if the
        workspace could not be made), causal windows from the kept hops. */
    void analyse (std::int32_t rangeIndex) noexcept;

    /** The same analysis with the difference function summed directly, one
        lag at a time over the whole window: the reference the fast path is
        checked against. */
    void analyseReference (std::int32_t rangeIndex) noexcept;

    /** The correlator the analyses use between them, for others on the same thread. */
    Correlator& getCorrelator() noexcept { return correlator; }

    /** The anti-alias sections in use (their coefficients). */
    const std::array<Biquad, 2>& getSections() const noexcept { return front.getSections(); }

    // Result of the last analysis.
    double detectedHz = 0.0;
    double confidence = 0.0;
    bool voiced = false;

    // The rates in use.
    std::int32_t decimationFactor = 4;
    double sampleRate = defaultSampleRate;
    double decimatedRate = 12000.0;

private:
    /** The front and the shared workspace for a rate, as both timings need them. */
    void prepareFront (double sampleRate, int largestSharedSpan);
    void take (const PitchEstimate&) noexcept;

    DecimatingFront front;
    Correlator correlator;
    std::variant<WholeFrameYin, CausalYin> timing;
};

} // namespace korvane
