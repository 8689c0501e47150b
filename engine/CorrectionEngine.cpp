#include "CorrectionEngine.h"
#include "SampleLimits.h"
#include "VectorClones.h"
#include "VectorKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace korvane
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    AnalysisFrame neutralFrame() noexcept { return {}; }

    /** The pitch ratio the grains are spaced by, within the largest
        correction the frame's kind of target allows: two semitones towards
        the key and scale, a tritone towards notes given over MIDI. */
    double grainSpacingRatio (const AnalysisFrame& frame) noexcept
    {
        if (frame.notesGiven)
        {
            const auto widest = std::exp2 (FrameDecision::largestGivenCorrectionSemitones / 12.0);
            return std::clamp (frame.pitchRatio, 1.0 / widest, widest);
        }

        return std::clamp (frame.pitchRatio, 0.87, 1.15);
    }

    using kernels::Phasor;
    using kernels::addGrainRun;

#if KORVANE_HAS_VECTOR_VERSIONS
    KORVANE_TARGET_AVX512
    Phasor addVoicedGrainRun (const double* input, double* sums, double* weights, double* voicedWeights,
                              double fraction, std::size_t count, Phasor phase, Phasor step) noexcept
    {
        return addGrainRun<64, true> (input, sums, weights, voicedWeights, fraction, count, phase, step);
    }

    KORVANE_TARGET_AVX2
    Phasor addVoicedGrainRun (const double* input, double* sums, double* weights, double* voicedWeights,
                              double fraction, std::size_t count, Phasor phase, Phasor step) noexcept
    {
        return addGrainRun<32, true> (input, sums, weights, voicedWeights, fraction, count, phase, step);
    }

    KORVANE_TARGET_AVX512
    Phasor addUnvoicedGrainRun (const double* input, double* sums, double* weights,
                                double fraction, std::size_t count, Phasor phase, Phasor step) noexcept
    {
        return addGrainRun<64, false> (input, sums, weights, nullptr, fraction, count, phase, step);
    }

    KORVANE_TARGET_AVX2
    Phasor addUnvoicedGrainRun (const double* input, double* sums, double* weights,
                                double fraction, std::size_t count, Phasor phase, Phasor step) noexcept
    {
        return addGrainRun<32, false> (input, sums, weights, nullptr, fraction, count, phase, step);
    }
#endif

    KORVANE_TARGET_BASE
    Phasor addVoicedGrainRun (const double* input, double* sums, double* weights, double* voicedWeights,
                              double fraction, std::size_t count, Phasor phase, Phasor step) noexcept
    {
        return addGrainRun<16, true> (input, sums, weights, voicedWeights, fraction, count, phase, step);
    }

    KORVANE_TARGET_BASE
    Phasor addUnvoicedGrainRun (const double* input, double* sums, double* weights,
                                double fraction, std::size_t count, Phasor phase, Phasor step) noexcept
    {
        return addGrainRun<16, false> (input, sums, weights, nullptr, fraction, count, phase, step);
    }

    /** sanitiseSample over a run, in place and into the ring; written without
        branches so it vectorises. */
    KORVANE_WIDE_VECTOR_CLONES
    void sanitiseAndStore (double* __restrict samples, double* __restrict ring, std::size_t count) noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto x = samples[i];
            const auto limited = std::min (std::max (x, -sampleLimit), sampleLimit);
            const auto y = (x - x == 0.0) ? limited : 0.0;   // zero for infinities and NaN
            samples[i] = y;
            ring[i] = y;
        }
    }

} // namespace

CorrectionEngine::CorrectionEngine (const EngineConfig& engineConfig) : config (engineConfig)
{
    frames.fill (neutralFrame());
}

double CorrectionEngine::gainTargetFor (const EngineParams& p) noexcept
{
    return p.bypassed ? 1.0 : std::pow (10.0, (double) p.outputDb / 20.0);
}

void CorrectionEngine::prepare (double requestedSampleRate)
{
    sampleRate = clampSampleRate (requestedSampleRate);
    outputDelay = latencySamples (config, sampleRate);
    epochSearch.prepare (sampleRate);
    // The rings are large enough for everything the timing reads from or
    // writes to them at once.
    const auto minimumSize = prepareTiming();
    std::int64_t newSize = 1;

    while (newSize < minimumSize)
        newSize *= 2;

    if (newSize != ringSize || inputRing == nullptr)
    {
        inputRing = std::make_unique<double[]> ((std::size_t) newSize);
        olaSum = std::make_unique<double[]> ((std::size_t) newSize);
        olaWeight = std::make_unique<double[]> ((std::size_t) newSize);
        olaVoicedWeight = std::make_unique<double[]> ((std::size_t) newSize);
        ringSize = newSize;
    }

    ringMask = (std::int32_t) (ringSize - 1);

    shortestPeriodSamples = sampleRate / highestDetectableHz;
    longestPeriodSamples = sampleRate / lowestDetectableHz;

    startFrame = defaultFrame();

    const auto rampLength = (std::int32_t) std::floor (0.008 * sampleRate);
    mixRamp.prepare (rampLength);
    gainRamp.prepare (rampLength);

    givenNotes.reset();
    reset();
}

void CorrectionEngine::reset() noexcept
{
    if (inputRing != nullptr)
    {
        std::fill_n (inputRing.get(), ringSize, 0.0);
        std::fill_n (olaSum.get(), ringSize, 0.0);
        std::fill_n (olaWeight.get(), ringSize, 0.0);
        std::fill_n (olaVoicedWeight.get(), ringSize, 0.0);
    }

    detector.reset();

    frames.fill (neutralFrame());
    frameCount = 0;

    sampleCounter = 0;
    nextMark = 0.0;
    decision.reset();
    givenNotes.restartTimeline();
    prevEpoch.reset();
    anchor.reset();
    anchorPeriod = 0.0;
    pendingCount = 0;

    currentFrame = neutralFrame();

    mixRamp.setCurrentAndTarget (mixTargetFor (params));
    gainRamp.setCurrentAndTarget (gainTargetFor (params));
}

AnalysisFrame CorrectionEngine::defaultFrame() const noexcept
{
    AnalysisFrame frame {};
    frame.periodSamples = noPitchPeriod (sampleRate);
    return frame;
}

AnalysisFrame CorrectionEngine::frameAt (std::int64_t p) const noexcept
{
    if (p >= 0 && frameCount > 0)
    {
        // Positions never decrease from one frame to the next, so the newest
        // frame at or before p is found by bisection over the stored ones.
        const auto available = std::min<std::uint64_t> (frameCount, frameHistorySize);
        const auto oldest = frameCount - available;
        const auto positionOf = [this] (std::uint64_t index) noexcept
        {
            return frames[(std::size_t) (index & (frameHistorySize - 1))].position;
        };

        if (positionOf (oldest) <= p)
        {
            auto low = oldest;            // known to qualify
            auto high = frameCount - 1;   // candidate

            while (low < high)
            {
                const auto middle = low + (high - low + 1) / 2;

                if (positionOf (middle) <= p)
                    low = middle;
                else
                    high = middle - 1;
            }

            return frames[(std::size_t) (low & (frameHistorySize - 1))];
        }
    }

    return defaultFrame();
}

void CorrectionEngine::decideFrame() noexcept
{
    const auto hopSeconds = (double) detector.getHop() / detector.decimatedRate;

    // A frame applies from its moment; the first one after a reset also
    // covers everything before it. Notes given over MIDI count as they were
    // held at that moment.
    const auto middle = frameMoment();
    const auto given = givenNotes.classesAt (middle);
    const auto permitted = given != 0 ? given : scalePitchClasses (params.keyIndex, params.scaleIndex);

    auto frame = decision.decide ({ detector.voiced, detector.detectedHz, detector.confidence },
                                  params, permitted, given != 0, hopSeconds, sampleRate);
    frame.position = frameCount == 0 ? 0 : middle;

    frames[(std::size_t) (frameCount & (frameHistorySize - 1))] = frame;
    ++frameCount;
}

double CorrectionEngine::chooseEpoch (double markPosition, double period, bool voiced, std::optional<double> startingEpoch) noexcept
{
    const auto centre = (std::int64_t) std::round (markPosition);

    if (! voiced)
    {
        prevEpoch.reset();
        return (double) centre;
    }

    // Grains cut at the same point of every period keep the output periodic.
    // A voice has several peaks of nearly equal height per period that trade
    // places as formants and level drift, so once a grain has been cut, the
    // next is cut where the waveform best matches it; the first grain of a
    // voiced passage, or one far from the last, goes by the largest sample
    // unless the caller says where it starts.
    const RingView ring { inputRing.get(), ringSize };
    const auto follows = followsPreviousGrain (markPosition, period);
    const auto epoch = ! follows ? (startingEpoch.has_value() && epochTracking ? *startingEpoch : EpochSearch::findLargestSample (ring, centre, period))
                     : referenceGrainMode ? EpochSearch::findMatchingReference (ring, markPosition, period, *prevEpoch)
                                          : epochSearch.findMatching (ring, markPosition, period, *prevEpoch, detector.getCorrelator());
    prevEpoch = epoch;
    return epoch;
}

void CorrectionEngine::placeGrain (double markPosition, double sourcePosition, double period, double riseLength, bool voiced,
                                   std::optional<double> startingEpoch) noexcept
{
    const auto epoch = chooseEpoch (sourcePosition, period, voiced, startingEpoch);

    if (referenceGrainMode)
        addGrainReference (markPosition, period, riseLength, epoch, voiced);
    else
        addGrain (markPosition, period, riseLength, epoch, voiced);
}

void CorrectionEngine::addGrain (double markPosition, double period, double riseLength, double epoch, bool voiced) noexcept
{
    // Cut around the epoch, place at the mark: the grain lands exactly
    // outputDelay after the input it was taken from.
    const auto outputCentre = (double) outputDelay + markPosition;
    const auto last = (std::int64_t) std::floor (outputCentre + period);

    if (riseLength >= period)
    {
        addGrainSpan (outputCentre, period, epoch, voiced, std::max ((std::int64_t) std::ceil (outputCentre - period), sampleCounter), last);
        return;
    }

    // A shortened rise: its own half window up to the centre, the period's after it.
    const auto middle = (std::int64_t) std::ceil (outputCentre);
    addGrainSpan (outputCentre, riseLength, epoch, voiced, std::max ((std::int64_t) std::ceil (outputCentre - riseLength), sampleCounter), middle - 1);
    addGrainSpan (outputCentre, period, epoch, voiced, std::max (middle, sampleCounter), last);
}

void CorrectionEngine::addGrainSpan (double outputCentre, double period, double epoch, bool voiced,
                                     std::int64_t first, std::int64_t last) noexcept
{
    if (last < first)
        return;

    const auto length = (std::int64_t) (last - first + 1);

    // The Hann window 0.5 + 0.5 cos(pi u / P), u = j - outputCentre.
    const auto stepAngle = pi / period;
    const auto startAngle = stepAngle * ((double) first - outputCentre);
    const Phasor step { std::cos (stepAngle), std::sin (stepAngle) };
    Phasor phase { std::cos (startAngle), std::sin (startAngle) };

    // Output sample j reads the input at j + sourceOffset: the same fraction
    // for the whole grain, so the interpolation weights are fixed.
    const auto sourceOffset = epoch - outputCentre;
    const auto offsetFloor = std::floor (sourceOffset);
    const auto offsetWhole = (std::int64_t) offsetFloor;
    const auto fraction = sourceOffset - offsetFloor;
    const auto size = (std::int64_t) ringSize;

    // Walk the grain in runs that wrap neither the output rings nor the two
    // input samples read, so the inner loop indexes plain arrays.
    std::int64_t done = 0;

    while (done < length)
    {
        const auto outputIndex = (first + done) & ringMask;
        const auto inputIndex = (first + done + offsetWhole) & ringMask;
        const auto run = std::min ({ length - done, size - outputIndex, size - 1 - inputIndex });

        if (run <= 0)
        {
            // The interpolation pair straddles the ring's end: one sample by hand.
            const auto w = 0.5 + 0.5 * phase.c;
            const auto x0 = inputRing[(std::size_t) inputIndex];
            const auto x1 = inputRing[(std::size_t) ((inputIndex + 1) & ringMask)];
            olaSum[(std::size_t) outputIndex] += (x0 + fraction * (x1 - x0)) * w;
            olaWeight[(std::size_t) outputIndex] += w;
            if (voiced)
                olaVoicedWeight[(std::size_t) outputIndex] += w;
            phase = phase.turned (step);
            ++done;
            continue;
        }

        phase = voiced ? addVoicedGrainRun (inputRing.get() + inputIndex, olaSum.get() + outputIndex, olaWeight.get() + outputIndex,
                                            olaVoicedWeight.get() + outputIndex, fraction, (std::size_t) run, phase, step)
                       : addUnvoicedGrainRun (inputRing.get() + inputIndex, olaSum.get() + outputIndex, olaWeight.get() + outputIndex,
                                              fraction, (std::size_t) run, phase, step);
        done += run;
    }
}

void CorrectionEngine::addGrainReference (double markPosition, double period, double riseLength, double epoch, bool voiced) noexcept
{
    const auto outputCentre = (double) outputDelay + markPosition;
    addGrainReferenceSpan (outputCentre, period, riseLength, epoch, voiced,
                           std::max ((std::int64_t) std::ceil (outputCentre - std::min (riseLength, period)), sampleCounter),
                           (std::int64_t) std::floor (outputCentre + period));
}

void CorrectionEngine::addGrainReferenceSpan (double outputCentre, double period, double riseLength, double epoch, bool voiced,
                                              std::int64_t first, std::int64_t last) noexcept
{
    const auto voicedShare = voiced ? 1.0 : 0.0;

    for (auto j = first; j <= last; ++j)
    {
        const auto u = (double) j - outputCentre;
        const auto window = 0.5 + 0.5 * std::cos (pi * u / (u < 0.0 && riseLength < period ? riseLength : period));

        const auto source = epoch + u;
        const auto sourceIndex = (std::int64_t) std::floor (source);
        const auto fraction = source - (double) sourceIndex;
        const auto value = (1.0 - fraction) * inputRing[(std::size_t) (sourceIndex & ringMask)]
                         + fraction * inputRing[(std::size_t) ((sourceIndex + 1) & ringMask)];

        const auto slot = (std::size_t) (j & ringMask);
        olaSum[slot] += value * window;
        olaWeight[slot] += window;
        olaVoicedWeight[slot] += window * voicedShare;
    }
}

void CorrectionEngine::scheduleGrains() noexcept
{
    const auto shortestPeriod = shortestPeriodSamples;
    const auto longestPeriod = longestPeriodSamples;

    while (nextMark <= (double) (sampleCounter - analysisLookahead))
    {
        const auto frame = frameAt ((std::int64_t) nextMark);
        const auto period = frame.periodSamples < shortestPeriod ? shortestPeriod : std::min (longestPeriod, frame.periodSamples);

        placeGrain (nextMark, period, frame.voiced);
        nextMark += period / grainSpacingRatio (frame);
    }
}

const AnalysisFrame& CorrectionEngine::newestFrame() const noexcept
{
    return frameCount > 0 ? frames[(std::size_t) ((frameCount - 1) & (frameHistorySize - 1))] : startFrame;
}

double CorrectionEngine::grainPeriodOf (const AnalysisFrame& frame) const noexcept
{
    return frame.periodSamples < shortestPeriodSamples ? shortestPeriodSamples : std::min (longestPeriodSamples, frame.periodSamples);
}

double CorrectionEngine::gridEpoch (double outputCentre, double period) noexcept
{
    // The anchor moves on to the latest recurrence of its point of the
    // waveform that has arrived with the search's reach (and the vector
    // blocks' padding), found by matching the period around a point
    // anchorTrail of a period before it: the anchor can then be that much
    // newer than a period centred on it allows, and a grid point predicted
    // from it reaches less far. The spacing it moved by, per period, is the
    // period the voice has now.
    const auto trail = std::ceil (anchorTrail * period);
    const auto ahead = std::ceil ((EpochSearch::matchReach + EpochSearch::matchHalfSpan) * period) - trail + 10.0;
    const auto periodsOn = std::floor (((double) sampleCounter - ahead - *anchor) / period);

    if (periodsOn >= 1.0)
    {
        const RingView ring { inputRing.get(), ringSize };
        const auto previous = *anchor - trail;
        const auto position = previous + periodsOn * period;
        const auto next = trail + (referenceGrainMode ? EpochSearch::findMatchingReference (ring, position, period, previous)
                                                      : epochSearch.findMatching (ring, position, period, previous, detector.getCorrelator()));
        anchorPeriod = (next - *anchor) / periodsOn;
        anchor = next;
    }

    // The grain is cut at the latest point of the anchors' grid (the anchor
    // and its recurrences a whole number of periods on) that it lags by at
    // least the latency: consecutive grains then hold the same point of the
    // waveform, and each lags by less than a period more. (A larger least
    // lag would predict less far, and follow a jittery low voice better, at
    // the price of a later voice: at half a period or less it gains little.)
    return *anchor + std::floor ((outputCentre - (double) outputDelay - *anchor) / anchorPeriod) * anchorPeriod;
}

void CorrectionEngine::scheduleLiveGrains() noexcept
{
    // Each grain is decided just before its first output sample (a period
    // before its mark's output) from the newest frame, and read sample by
    // sample as its input arrives: a voiced grain lags its input by the
    // latency to a period more, an unvoiced one by the latency.
    // Where the newest period is longer than the one the mark fell due by,
    // the grain's rise is shortened to start at the next output sample; its
    // fall keeps the whole period, so the next grain still overlaps it.
    const RingView ring { inputRing.get(), ringSize };

    for (;;)
    {
        const auto& frame = newestFrame();
        const auto period = grainPeriodOf (frame);

        if (nextMark + (double) outputDelay - period > (double) sampleCounter)
            return;

        double epoch = 0.0;

        if (! frame.voiced)
        {
            anchor.reset();
            epoch = std::round (nextMark);
        }
        else if (epochTracking && anchor.has_value() && std::abs (anchorPeriod / period - 1.0) < 0.08
                 && (double) sampleCounter - *anchor < 3.0 * period)
        {
            epoch = gridEpoch (nextMark + (double) outputDelay, period);
        }
        else
        {
            // The first grain of a voiced passage (or of a new period) starts
            // the grid at the largest sample of the latest period that has
            // arrived. Its mark stays where it fell due: moved on, it would
            // leave a gap after the grain before; moved back, its window
            // would open already risen.
            const auto newestSearchable = sampleCounter - (std::int64_t) std::ceil (EpochSearch::largestSampleReach * period) - 2;
            anchor = EpochSearch::findLargestSample (ring, newestSearchable, period);
            anchorPeriod = period;
            epoch = gridEpoch (nextMark + (double) outputDelay, period);

            if (! epochTracking)
                anchor.reset();
        }

        const auto outputCentre = nextMark + (double) outputDelay;
        const auto riseLength = std::min (period, outputCentre - (double) sampleCounter);
        startLiveGrain (outputCentre, period, riseLength, epoch, frame.voiced);
        nextMark += period / grainSpacingRatio (frame);
    }
}

void CorrectionEngine::startLiveGrain (double outputCentre, double period, double riseLength, double epoch, bool voiced) noexcept
{
    if (pendingCount == maxPendingGrains)
        return;

    // Output j reads the input at floor(j + epoch - outputCentre) and the
    // sample after it: a piece may run as far past its first output as the
    // grain lags, so that its last read has arrived when it is added.
    PendingGrain grain;
    grain.outputCentre = outputCentre;
    grain.period = period;
    grain.riseLength = riseLength;
    grain.epoch = epoch;
    grain.voiced = voiced;
    grain.next = std::max ((std::int64_t) std::ceil (outputCentre - riseLength), sampleCounter);
    grain.last = (std::int64_t) std::floor (outputCentre + period);
    grain.pieceLength = std::max<std::int64_t> (1, -(std::int64_t) std::floor (epoch - outputCentre));
    pendingGrains[(std::size_t) pendingCount++] = grain;
    addDuePieces();
}

std::int64_t CorrectionEngine::nextPieceDue() const noexcept
{
    auto due = std::numeric_limits<std::int64_t>::max();

    for (int k = 0; k < pendingCount; ++k)
        due = std::min (due, pendingGrains[(std::size_t) k].next);

    return due;
}

void CorrectionEngine::addDuePieces() noexcept
{
    for (int k = 0; k < pendingCount;)
    {
        auto& grain = pendingGrains[(std::size_t) k];

        if (grain.next <= sampleCounter)
        {
            const auto to = std::min (grain.last, grain.next + grain.pieceLength - 1);
            addGrainPart (grain, grain.next, to);
            grain.next = to + 1;
        }

        if (grain.next > grain.last)
            pendingGrains[(std::size_t) k] = pendingGrains[(std::size_t) --pendingCount];
        else
            ++k;
    }
}

void CorrectionEngine::addGrainPart (const PendingGrain& grain, std::int64_t from, std::int64_t to) noexcept
{
    if (referenceGrainMode)
    {
        addGrainReferenceSpan (grain.outputCentre, grain.period, grain.riseLength, grain.epoch, grain.voiced, from, to);
        return;
    }

    if (grain.riseLength >= grain.period)
    {
        addGrainSpan (grain.outputCentre, grain.period, grain.epoch, grain.voiced, from, to);
        return;
    }

    // A shortened rise: its own half window up to the centre, the period's after it.
    const auto middle = (std::int64_t) std::ceil (grain.outputCentre);
    addGrainSpan (grain.outputCentre, grain.riseLength, grain.epoch, grain.voiced, from, std::min (to, middle - 1));
    addGrainSpan (grain.outputCentre, grain.period, grain.epoch, grain.voiced, std::max (from, middle), to);
}

// What differs between the timings, all in one place: the look-ahead and
// the rings' size, the detector's timing, a frame's moment, and when and how
// grains are placed. Everything else in the engine is the same for both.

std::int64_t CorrectionEngine::prepareTiming()
{
    if (config.isCausal())
    {
        analysisLookahead = 0;
        detector.prepareCausal (sampleRate, config.hopSeconds(), epochSearch.largestTransformSpan());

        // Periods of at most 1/55 s: a grain reads up to the latency and two
        // periods back, its anchor's search (an anchor at most three periods
        // old) up to 3.9 periods back, the dry signal the latency back;
        // grains are written up to two periods ahead; and a run's samples
        // come on top.
        return (std::int64_t) std::ceil ((3.9 / lowestDetectableHz + config.latencySeconds()) * sampleRate) + 2 * maxChunkLength;
    }

    analysisLookahead = (std::int32_t) std::ceil (config.lookaheadSeconds() * sampleRate);
    detector.prepare (sampleRate, epochSearch.largestTransformSpan());

    // The output delay, a grain's reach past it and the analysis look-ahead.
    return (std::int64_t) std::ceil (0.65 * sampleRate);
}

std::int64_t CorrectionEngine::frameMoment() const noexcept
{
    // A causal frame applies from the newest input it saw, a whole frame from
    // the middle of the analysed span.
    if (config.isCausal())
        return sampleCounter;

    constexpr std::int64_t halfFrame = PitchDetector::frameLength / 2;
    return std::max<std::int64_t> (0, sampleCounter - halfFrame * detector.decimationFactor);
}

std::int64_t CorrectionEngine::nextGrainDue() const noexcept
{
    if (config.isCausal())
        return std::min ((std::int64_t) std::ceil (nextMark + (double) outputDelay - grainPeriodOf (newestFrame())), nextPieceDue());

    return (std::int64_t) std::ceil (nextMark) + analysisLookahead;
}

std::int64_t CorrectionEngine::nextGrainDueAfterAnalysis (std::int64_t due, std::int64_t analysedAt) const noexcept
{
    // A live grain falls due a period before its mark's output: the newest
    // period moves it. A studio grain waits for its mark's look-ahead only.
    if (config.isCausal())
        return std::max (analysedAt, nextGrainDue());

    return due;
}

void CorrectionEngine::placeDueGrains() noexcept
{
    if (config.isCausal())
    {
        addDuePieces();
        scheduleLiveGrains();
    }
    else
    {
        scheduleGrains();
    }
}

bool CorrectionEngine::processSample (double& sample) noexcept
{
    AnalysisFrame completed[maxFramesPerChunk];
    return processChunk (&sample, 1, completed) > 0;
}

int CorrectionEngine::processChunk (double* samples, int count, AnalysisFrame* completedFrames) noexcept
{
    if (inputRing == nullptr)
    {
        std::fill_n (samples, count, 0.0);
        return 0;
    }

    const auto start = sampleCounter;
    const auto end = start + count;
    const auto mask = (std::int64_t) ringMask;
    int framesCompleted = 0;

    // Sanitise and store the run. Nothing read below reaches past the sample
    // being handled: studio grains read at most 1.55 periods after a mark
    // that is already analysisLookahead behind, live ones are added piece
    // by piece as their input arrives.
    const auto firstSlot = (std::size_t) (start & mask);
    const auto beforeWrap = std::min ((std::size_t) count, (std::size_t) ringSize - firstSlot);
    sanitiseAndStore (samples, inputRing.get() + firstSlot, beforeWrap);
    sanitiseAndStore (samples + beforeWrap, inputRing.get(), (std::size_t) count - beforeWrap);

    // Grains of the marks that fall due before sample limit, each placed at
    // the sample where it falls due.
    auto nextDue = std::max (start, nextGrainDue());

    const auto placeGrainsBefore = [this, &nextDue] (std::int64_t limit) noexcept
    {
        while (nextDue < limit)
        {
            sampleCounter = nextDue;
            placeDueGrains();
            nextDue = std::max (nextDue + 1, nextGrainDue());
        }
    };

    // Filter and decimate, stopping at every sample that completes a hop: the
    // marks due before it are placed first, then it is analysed and decided,
    // as sample-by-sample processing would do it.
    for (int i = 0; i < count;)
    {
        bool analysisDue = false;
        i += detector.pushSamples (samples + i, count - i, analysisDue);

        if (! analysisDue)
            break;

        const auto n = start + i - 1;
        placeGrainsBefore (n);
        sampleCounter = n;

        if (referenceDetectorMode)
            detector.analyseReference (params.rangeIndex);
        else
            detector.analyse (params.rangeIndex);

        decideFrame();
        currentFrame = frameAt (n - outputDelay);

        nextDue = nextGrainDueAfterAnalysis (nextDue, n);

        if (framesCompleted < maxFramesPerChunk)
            completedFrames[framesCompleted++] = currentFrame;
    }

    placeGrainsBefore (end);

    // Output pass: every grain placed above wrote only outputs from the
    // sample that placed it on.
    sampleCounter = start;
    mixOutput (samples, count);
    sampleCounter = start + count;
    return framesCompleted;
}

namespace
{
    /** The output of one run of samples that wraps none of the rings, with
        the ramps standing still. */
    KORVANE_WIDE_VECTOR_CLONES
    void mixSteadyRun (const double* __restrict dry, double* __restrict sums, double* __restrict weights,
                       double* __restrict voicedWeights, double* __restrict out, std::size_t count,
                       double mix, double gain) noexcept
    {
        // Written without branches so it vectorises; the same arithmetic as
        // the per-sample path, value for value.
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto weight = weights[i];
            const auto hasGrains = weight > 1e-9;
            const auto inverseWeight = 1.0 / (hasGrains ? weight : 1.0);
            const auto treated = sums[i] * inverseWeight;
            const auto share = std::min (std::max (voicedWeights[i] * inverseWeight, 0.0), 1.0);
            const auto wet = hasGrains ? treated : dry[i];
            const auto voicedShare = hasGrains ? share : 0.0;
            const auto y = (dry[i] + mix * voicedShare * (wet - dry[i])) * gain;
            const auto clamped = std::min (std::max (y, -sampleLimit), sampleLimit);
            out[i] = (y - y == 0.0) ? clamped : 0.0;   // zero for infinities and NaN
            sums[i] = 0.0;
            weights[i] = 0.0;
            voicedWeights[i] = 0.0;
        }
    }
} // namespace

void CorrectionEngine::mixOutput (double* samples, int count) noexcept
{
    const auto mask = (std::int64_t) ringMask;
    const auto* const ring = inputRing.get();
    auto* const sums = olaSum.get();
    auto* const weights = olaWeight.get();
    auto* const voicedWeights = olaVoicedWeight.get();
    int i = 0;

    // Usual case: no ramp running and the dry signal already there; taken in
    // runs that wrap no ring.
    if (! mixRamp.isRamping() && ! gainRamp.isRamping() && sampleCounter >= outputDelay)
    {
        const auto mix = mixRamp.target;
        const auto gain = gainRamp.target;

        while (i < count)
        {
            const auto n = sampleCounter + i;
            const auto slot = n & mask;
            const auto drySlot = (n - outputDelay) & mask;
            const auto run = std::min<std::int64_t> ({ count - i, ringSize - slot, ringSize - drySlot });
            mixSteadyRun (ring + drySlot, sums + slot, weights + slot, voicedWeights + slot, samples + i,
                          (std::size_t) run, mix, gain);
            i += (int) run;
        }
        return;
    }

    // The delayed dry signal crossfaded towards the treated one by the share
    // of voiced grains and the mix ramp, times the gain ramp.
    for (; i < count; ++i)
    {
        const auto n = sampleCounter + i;
        const auto slot = (std::size_t) (n & mask);
        const auto dry = n >= outputDelay ? ring[(std::size_t) ((n - outputDelay) & mask)] : 0.0;
        const auto weight = weights[slot];
        auto wet = dry;
        auto voicedShare = 0.0;

        if (weight > 1e-9)
        {
            const auto inverseWeight = 1.0 / weight;
            wet = sums[slot] * inverseWeight;
            voicedShare = std::clamp (voicedWeights[slot] * inverseWeight, 0.0, 1.0);
        }

        const auto mix = mixRamp.next();
        const auto gain = gainRamp.next();
        samples[i] = sanitiseSample ((dry + mix * voicedShare * (wet - dry)) * gain);

        // Free the slot for sample n + ringSize.
        sums[slot] = 0.0;
        weights[slot] = 0.0;
        voicedWeights[slot] = 0.0;
    }
}

} // namespace korvane
