/*
 * Sets up the decimating front, the shared correlator and one of two YIN timings held in a
 * variant. Analyses are forwarded to whichever timing is held, and its estimate is copied into the
 * public result fields. Each prepare call picks the timing by re-creating the variant and then
 * resets the history and the result.
 */
#include "PitchDetector.h"

#include <algorithm>

namespace korvane
{

PitchDetector::PitchDetector() = default;
PitchDetector::~PitchDetector() = default;
PitchDetector::PitchDetector (PitchDetector&&) noexcept = default;
PitchDetector& PitchDetector::operator= (PitchDetector&&) noexcept = default;

void PitchDetector::prepareFront (double newSampleRate, int largestSharedSpan)
{
    // The workspace is sized for the larger of a whole frame and any span that others share
    // through getCorrelator.
    correlator.prepare (std::max (frameLength, largestSharedSpan));
    front.prepare (newSampleRate);
    // The rates are read back from the front rather than taken from the argument, so they match
    // what the front runs at.
    sampleRate = front.getSampleRate();
    decimationFactor = front.getDecimationFactor();
    decimatedRate = front.getDecimatedRate();
}

void PitchDetector::prepare (double newSampleRate, int largestSharedSpan)
{
    prepareFront (newSampleRate, largestSharedSpan);
    front.setAnalysisTimes (frameLength, hopLength);
    timing.emplace<WholeFrameYin>();
    reset();
}

void PitchDetector::prepareCausal (double newSampleRate, double hopSeconds, int largestSharedSpan)
{
    prepareFront (newSampleRate, largestSharedSpan);
    const auto hop = CausalYin::hopFor (decimatedRate, hopSeconds);
    front.setAnalysisTimes (hop, hop);
    timing.emplace<CausalYin>().prepare (decimatedRate, hop);
    reset();
}

void PitchDetector::reset() noexcept
{
    front.reset();
    std::visit ([] (auto& yin) { yin.reset(); }, timing);
    take ({});
}

void PitchDetector::take (const PitchEstimate& estimate) noexcept
{
    detectedHz = estimate.hz;
    confidence = estimate.confidence;
    voiced = estimate.voiced;
}

void PitchDetector::analyse (std::int32_t rangeIndex) noexcept
{
    struct
    {
        PitchDetector& detector;
        std::int32_t range;

        // Only the whole-frame timing takes the correlator, so each alternative gets its own call
        // signature.
        PitchEstimate operator() (WholeFrameYin& yin) const noexcept { return yin.analyse (detector.front, range, detector.correlator); }
        PitchEstimate operator() (CausalYin& yin) const noexcept { return yin.analyse (detector.front, range); }
    } const run { *this, rangeIndex };

    take (std::visit (run, timing));
}

void PitchDetector::analyseReference (std::int32_t rangeIndex) noexcept
{
    take (std::visit ([this, rangeIndex] (auto& yin) { return yin.analyseReference (front, rangeIndex); }, timing));
}

} // namespace korvane
