/*
 * Runs a second correction engine over the input and appends one FrameRecord per engine frame,
 * with the input level taken from a rolling window of squared samples. Where a voiced frame may
 * begin a note, it keeps a stretch of raw input, copied from a ring of recent samples and then
 * extended as samples arrive. The output detector fills the same frame list by index, so its k-th
 * analysis lands on the k-th record. prepare must come first; summarise and findSungNotes then
 * read the finished frames.
 */
#include "PitchAnalysis.h"

#include <NoteSelection.h>
#include <SampleLimits.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace korvane::analysis
{
namespace
{
double percentile (const std::vector<double>& sorted, double fraction)
{
    const auto rank = fraction * (double) (sorted.size() - 1);
    const auto below = (std::size_t) std::floor (rank);
    const auto above = std::min (below + 1, sorted.size() - 1);
    const auto weight = rank - (double) below;
    return sorted[below] + (sorted[above] - sorted[below]) * weight;
}
} // namespace

DistanceStatistics summariseDistances (std::vector<double> distancesCents)
{
    DistanceStatistics statistics;
    statistics.voicedFrames = distancesCents.size();

    // With no voiced frames both figures stay empty and percentile is never reached with an empty
    // list.
    if (distancesCents.empty())
        return statistics;

    std::sort (distancesCents.begin(), distancesCents.end());
    statistics.medianCents = percentile (distancesCents, 0.5);
    statistics.percentile95Cents = percentile (distancesCents, 0.95);
    return statistics;
}

std::vector<NoteRun> findSungNotes (const std::vector<FrameRecord>& frames, double hopSeconds)
{
    std::vector<NoteRun> notes;

    // first jumps to the end of each run, so every frame belongs to at most one run.
    for (std::size_t first = 0; first < frames.size();)
    {
        if (! frames[first].voiced)
        {
            ++first;
            continue;
        }

        NoteRun run;
        run.note = (int) std::lround (frames[first].targetNote);
        run.firstFrame = first;
        double levelSum = 0.0;
        std::size_t confident = 0;
        auto last = first;

        // A run stops at an unvoiced frame or at the first frame whose rounded target differs;
        // that frame then starts the next run.
        for (; last < frames.size() && frames[last].voiced && (int) std::lround (frames[last].targetNote) == run.note; ++last)
        {
            // Levels are averaged as amplitudes, not decibels, and turned back into dB below with
            // a floor of 1e-6, which is -120 dB.
            levelSum += std::pow (10.0, frames[last].inputLevelDb / 20.0);
            confident += frames[last].confidence >= confidentFrame ? 1u : 0u;
        }

        run.lastFrame = last - 1;
        // With a hop of 0.01 s and a first frame at 0.5 s the run starts at 0.495 s; a frame near
        // zero cannot start before the file.
        run.startSeconds = std::max (0.0, frames[first].timeSeconds - 0.5 * hopSeconds);
        run.endSeconds = frames[run.lastFrame].timeSeconds + 0.5 * hopSeconds;
        run.levelDb = 20.0 * std::log10 (std::max (levelSum / (double) (last - first), 1.0e-6));
        run.confidentSeconds = (double) confident * hopSeconds;

        // The small tolerance keeps a run exactly shortestNoteSeconds long, e.g. ten hops of 0.01
        // s, from being dropped by rounding; shorter runs are still consumed, just not kept.
        if (run.seconds() >= shortestNoteSeconds - 1.0e-9)
            notes.push_back (run);

        first = last;
    }

    return notes;
}

double centsFromNearestPermittedNote (double note, std::int32_t keyIndex, std::int32_t scaleIndex)
{
    return 100.0 * std::abs (note - (double) nearestPermittedNote (note, keyIndex, scaleIndex));
}

double centsFromNearestPermittedNote (double note, const FrameRecord& frame, const EngineParams& params)
{
    // A givenClasses of 0 means no notes file applied at this frame, so the key and scale decide.
    const auto permitted = frame.givenClasses != 0 ? frame.givenClasses : scalePitchClasses (params.keyIndex, params.scaleIndex);
    return 100.0 * std::abs (note - (double) nearestPermittedNote (note, permitted));
}

void PitchAnalysis::prepare (double newSampleRate, const EngineParams& newParams, std::int64_t expectedSamples,
                             const EngineConfig& config)
{
    sampleRate = newSampleRate;
    params = newParams;
    causal = config.isCausal();

    // A fresh engine, so nothing from an earlier render carries into this one.
    inputEngine = CorrectionEngine (config);
    inputEngine.setParameters (params);
    inputEngine.prepare (sampleRate);

    // The output is analysed with the input's framing, so that the k-th
    // analysis of each covers the same stretch of time.
    if (causal)
        outputDetector.prepareCausal (sampleRate, config.hopSeconds());
    else
        outputDetector.prepare (sampleRate);

    outputDetector.reset();

    inputSamples = outputSamples = 0;
    outputFrames = 0;
    frames.clear();
    // The window spans frameLength decimated samples, i.e. that many times the decimation factor
    // in input samples, matching what the detector analysed.
    windowSquares.assign ((std::size_t) (PitchDetector::frameLength * std::max (1, outputDetector.decimationFactor)), 0.0);
    windowPosition = 0;
    windowEnergy = 0.0;
    const auto hopSamples = (std::int64_t) std::llround (hopSeconds() * sampleRate);

    // Enough for a few periods of the lowest pitch the range detects beyond the reach.
    const auto longestPeriod = sampleRate / RangeLimits::forIndex (params.rangeIndex).lowestHz;
    // refineOnset compares windows of a few periods plus a lag beyond each step, so the stretch
    // reaches past the onset search by the longest period the range allows.
    keptMargin = (std::int64_t) std::ceil (onsetReachSamples() + 3.0 * longestPeriod) + 1;
    const auto halfWindow = (std::int64_t) (PitchDetector::frameLength / 2) * outputDetector.decimationFactor;
    // A non-causal frame is timed half a window before the newest sample, so the ring must still
    // hold keptMargin samples before that time when the frame arrives.
    recentInput.assign ((std::size_t) (keptMargin + halfWindow + 1), 0.0f);
    recentPosition = 0;
    keepUntil = 0;
    keptInput.clear();

    frames.reserve ((std::size_t) std::max<std::int64_t> (0, expectedSamples / hopSamples + 1));
}

double PitchAnalysis::hopSeconds() const noexcept
{
    if (causal)
        return (double) (outputDetector.getHop() * std::max (1, outputDetector.decimationFactor)) / sampleRate;

    return (double) (PitchDetector::hopLength * std::max (1, outputDetector.decimationFactor)) / sampleRate;
}

double PitchAnalysis::onsetReachSamples() const noexcept
{
    return 3.0 * hopSeconds() * sampleRate;
}

const KeptInput* PitchAnalysis::keptInputAt (std::int64_t sample) const noexcept
{
    for (const auto& stretch : keptInput)
        if (sample >= stretch.firstSample && sample < stretch.endSample())
            return &stretch;

    return nullptr;
}

void PitchAnalysis::keepInputAround (std::int64_t centreSample)
{
    // The samples up to the latest come from the recent input; the rest are
    // appended as they arrive, until keepUntil.
    const auto from = std::max<std::int64_t> (0, centreSample - keptMargin);
    const auto latest = inputSamples;

    // Overlapping or touching requests extend the last stretch instead of opening another, so
    // stretches stay disjoint and in time order and keptInputAt finds at most one.
    if (keptInput.empty() || keptInput.back().endSample() < from)
        keptInput.push_back ({ from, {} });

    auto& stretch = keptInput.back();
    const auto size = (std::int64_t) recentInput.size();

    // The newest sample, index latest, sits at recentPosition - 1; the double modulo keeps the
    // ring index non-negative. Samples already in the stretch are skipped.
    for (auto i = std::max (from, stretch.endSample()); i <= latest; ++i)
        stretch.samples.push_back (recentInput[(std::size_t) ((((std::int64_t) recentPosition - 1 - (latest - i)) % size + size) % size)]);

    // Taking the maximum keeps an earlier, further request from being shortened.
    keepUntil = std::max (keepUntil, centreSample + keptMargin);
}

double PitchAnalysis::centreTimeOf (std::int64_t lastSampleIndex) const noexcept
{
    // A causal frame describes the newest input it saw.
    if (causal)
        return (double) lastSampleIndex / sampleRate;

    // The analysed window ends at lastSampleIndex and spans frameLength
    // decimated samples; its middle is half of that back.
    const auto halfWindow = (std::int64_t) (PitchDetector::frameLength / 2) * outputDetector.decimationFactor;
    return (double) std::max<std::int64_t> (0, lastSampleIndex - halfWindow) / sampleRate;
}

void PitchAnalysis::addInputSample (double x)
{
    const auto square = sanitiseSample (x) * sanitiseSample (x);
    auto& oldest = windowSquares[windowPosition];
    // The running sum swaps the oldest square for the newest, so the level costs one step per
    // sample.
    windowEnergy += square - oldest;
    oldest = square;
    windowPosition = (windowPosition + 1) % windowSquares.size();

    recentInput[recentPosition] = (float) sanitiseSample (x);
    recentPosition = (recentPosition + 1) % recentInput.size();

    // Runs before keepInputAround, so the current sample is not added twice; later samples extend
    // the last stretch until keepUntil.
    if (inputSamples < keepUntil)
        keptInput.back().samples.push_back ((float) sanitiseSample (x));

    if (inputEngine.processSample (x))
    {
        // The newest frame in the engine's history is the one just decided.
        const auto frame = inputEngine.frameAt (std::numeric_limits<std::int64_t>::max());

        FrameRecord record;
        record.timeSeconds = centreTimeOf (inputSamples);
        record.detectedHz = frame.detectedHz;
        record.detectedNote = frame.detectedNote;
        record.targetNote = frame.targetNote;
        record.correctionCents = frame.correctionCents;
        record.confidence = frame.confidence;
        record.voiced = frame.voiced;
        // Pitch classes from the notes file at this frame's position, kept so distances are
        // measured against what was permitted then.
        record.givenClasses = frame.notesGiven ? inputEngine.getGivenNotes().classesAt (frame.position) : 0;

        // Recomputed rather than trusted: the running sum drifts by rounding.
        if (windowPosition == 0)
            windowEnergy = std::accumulate (windowSquares.begin(), windowSquares.end(), 0.0);

        const auto meanSquare = std::max (0.0, windowEnergy) / (double) windowSquares.size();
        record.inputLevelDb = (float) std::max (-120.0, 10.0 * std::log10 (std::max (meanSquare, 1.0e-12)));

        // A note may begin at a voiced frame after an unvoiced one, after none, or on a different
        // rounded target.
        const auto mayBeginNote = record.voiced && (frames.empty() || ! frames.back().voiced
                                                    || std::lround (frames.back().targetNote) != std::lround (record.targetNote));
        frames.push_back (record);

        if (mayBeginNote)
            keepInputAround (std::llround (record.timeSeconds * sampleRate));
    }

    ++inputSamples;
}

void PitchAnalysis::addOutputSample (double y)
{
    if (outputDetector.pushSample (sanitiseSample (y)))
    {
        outputDetector.analyse (params.rangeIndex);

        // Both sides see the same number of samples at the same rate, so the
        // k-th output analysis covers the same stretch of time as the k-th input frame.
        if (outputFrames >= frames.size())
        {
            FrameRecord record;
            record.timeSeconds = centreTimeOf (outputSamples);
            frames.push_back (record);
        }

        auto& record = frames[outputFrames++];
        record.outputVoiced = outputDetector.voiced;

        if (outputDetector.voiced)
        {
            record.outputHz = (float) outputDetector.detectedHz;
            // Fractional MIDI note against the render's reference, so it compares directly with
            // detectedNote.
            record.outputNote = (float) (69.0 + 12.0 * std::log2 (outputDetector.detectedHz / (double) params.referenceHz));
        }
    }

    ++outputSamples;
}

AnalysisSummary PitchAnalysis::summarise() const
{
    std::vector<double> before, after;

    for (const auto& frame : frames)
    {
        // Input and output distances are collected separately, each only over frames voiced on its
        // own side.
        if (frame.voiced)
            before.push_back (centsFromNearestPermittedNote (frame.detectedNote, frame, params));

        if (frame.outputVoiced)
            after.push_back (centsFromNearestPermittedNote (frame.outputNote, frame, params));
    }

    return { summariseDistances (std::move (before)), summariseDistances (std::move (after)) };
}

} // namespace korvane::analysis
