#pragma once

#include "EngineConfig.h"
#include "EngineTypes.h"
#include "EpochSearch.h"
#include "FrameDecision.h"
#include "GivenNotes.h"
#include "LinearRamp.h"
#include "NoteSelection.h"
#include "PitchDetector.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace korvane
{

/** The signal path: a fixed-latency pitch corrector for one mono stream.

    Each input sample is sanitised, stored, low-passed and decimated for the
    YIN detector; after every analysis hop a frame decision picks the target
    note and advances the smoothed correction; TD-PSOLA grains cut around pitch
    epochs are overlap-added exactly outputDelay samples later, and the output
    is the equally delayed dry signal crossfaded towards the treated one.

    The EngineConfig chosen at construction sets the latency and how frames
    and grains are timed: EngineConfig::studio() (0.16 s, grains decided with
    the pitch around them known) or EngineConfig::live() (at most 3 ms,
    frames ending at the newest input, grains decided from the newest frame).
    A shell makes the engine for the product it is, then drives either the
    same way; getOutputDelay tells the host the latency.

    Consecutive voiced grains are cut at the same point of their periods (the
    epoch that best matches the previous grain's waveform), so the output
    stays periodic on held notes whatever the shape of the voice.

    Threading: prepare may run on any thread while nothing processes; every
    other call belongs to the audio thread. Only prepare allocates. */
class CorrectionEngine
{
public:
    static constexpr int frameHistorySize = 256;

    explicit CorrectionEngine (const EngineConfig& config = EngineConfig::studio());

    const EngineConfig& getConfig() const noexcept { return config; }

    /** Sizes and resets the engine for a sample rate, clamped by clampSampleRate. */
    void prepare (double sampleRate);

    /** Discards all history; ramps jump to the targets implied by the
        current parameters. Notes held over MIDI stay held (a reset for a new
        state or new settings is no reason to forget what the musician
        holds); releaseGivenNotes lets go of them, and prepare does too. */
    void reset() noexcept;

    /** Lets go of every note held over MIDI (and of the sustain pedals), from
        the next input sample: for when the host says the timeline jumped or
        stopped. */
    void releaseGivenNotes() noexcept { givenNotes.releaseEverything (sampleCounter); }

    /** Replaces the input sample by the output sample. Returns true when an
        analysis frame was completed during the call (currentFrame is then new). */
    bool processSample (double& sample) noexcept;

    /** Processes a block in place, exactly as processSample on each sample in
        turn would. For every analysis frame completed on the way, onFrame
        (const AnalysisFrame&) receives what currentFrame was set to at that
        sample; it is called before the block returns, possibly before the
        outputs of the samples around it are written. Audio thread only. */
    template <typename FrameHandler>
    void processBlock (double* samples, int numSamples, FrameHandler&& onFrame) noexcept
    {
        AnalysisFrame completed[maxFramesPerChunk];

        for (int start = 0; start < numSamples; start += maxChunkLength)
        {
            const auto count = numSamples - start < maxChunkLength ? numSamples - start : maxChunkLength;
            const auto completedCount = processChunk (samples + start, count, completed);

            for (int k = 0; k < completedCount; ++k)
                onFrame (completed[k]);
        }
    }

    void setParameters (const EngineParams& newParams) noexcept { params = newParams; }

    /** Takes one MIDI message at the next input sample: while notes are held
        over MIDI, they decide the permitted notes in place of the key and
        scale (see GivenNotes). To place a message at sample k of a block,
        process the first k samples, apply it, then process the rest. */
    void applyMidi (const std::uint8_t* bytes, std::size_t size) noexcept { givenNotes.apply (bytes, size, sampleCounter); }

    /** The notes held over MIDI now. */
    const GivenNotes& getGivenNotes() const noexcept { return givenNotes; }
    const EngineParams& getParameters() const noexcept { return params; }

    /** The ramp targets implied by a parameter record: the shell sets these
        once per block, and reset applies them without ramping. */
    static double mixTargetFor (const EngineParams& p) noexcept { return (p.bypassed || p.amount <= 0.0f) ? 0.0 : 1.0; }
    static double gainTargetFor (const EngineParams& p) noexcept;

    void setMixTarget (double target) noexcept { mixRamp.setTarget (target); }
    void setGainTarget (double target) noexcept { gainRamp.setTarget (target); }

    /** The frame in effect at the sample currently leaving the engine. */
    const AnalysisFrame& getCurrentFrame() const noexcept { return currentFrame; }

    /** The fixed latency in samples: ceil(latencySeconds x sample rate),
        0.16 s for the studio configuration, 0.003 s for the live one. */
    std::int32_t getOutputDelay() const noexcept { return outputDelay; }

    double getSampleRate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return ringMask > 0 && inputRing != nullptr; }

    /** Verification modes: the straightforward difference function (one
        direct sum per lag), and the straightforward grain placement (epoch
        searches summed candidate by candidate, one cosine per window value)
        that the fast paths are checked against. Results agree to rounding. */
    void setReferenceMode (bool referenceDetector, bool referenceGrains) noexcept
    {
        referenceDetectorMode = referenceDetector;
        referenceGrainMode = referenceGrains;
    }

    /** The analysis frame in effect at input sample p, among the last
        frameHistorySize frames (about 2.7 s in the studio configuration,
        0.65 s in the live one, whose analyses come about four times as often). */
    AnalysisFrame frameAt (std::int64_t p) const noexcept;

    /** Frame used where none applies (before the first analysis, or too old). */
    AnalysisFrame defaultFrame() const noexcept;

    /** Longest run processed in one pass. In one pass every input sample is
        conditioned, analysed and places its grains, then every output is
        mixed: a grain placed at sample n only writes outputs from n on, so
        each output sees exactly the grains placed up to it, as when
        processing sample by sample. */
    static constexpr int maxChunkLength = 128;
    /** At most this many analyses in one run: hops are 16 samples or longer. */
    static constexpr int maxFramesPerChunk = 8;
    static_assert (EngineConfig::live().hopSeconds() * lowestSampleRate >= 16.0, "a run of maxChunkLength holds more analyses than maxFramesPerChunk");

private:
    friend struct CorrectionEngineProbe;

    /** One run: condition, analyse and place grains for every sample, then
        compute every output. Returns the number of frames completed. */
    int processChunk (double* samples, int count, AnalysisFrame* completedFrames) noexcept;
    void mixOutput (double* samples, int count) noexcept;

    void decideFrame() noexcept;
    void scheduleGrains() noexcept;
    /** Live: grains decided from the newest frame at their first output
        sample, each added piece by piece as its input arrives. */
    void scheduleLiveGrains() noexcept;
    // What differs between the timings, gathered in one place.
    /** Sets the look-ahead and prepares the detector for the timing; returns
        the fewest samples the rings must hold. */
    std::int64_t prepareTiming();
    /** The sample a frame just analysed applies from. */
    std::int64_t frameMoment() const noexcept;
    /** The first sample at which the next mark's grain falls due. */
    std::int64_t nextGrainDue() const noexcept;
    /** When the next grain falls due once an analysis at analysedAt has
        given a new frame (due: when it fell due before). */
    std::int64_t nextGrainDueAfterAnalysis (std::int64_t due, std::int64_t analysedAt) const noexcept;
    /** Places the grains that fall due at sampleCounter. */
    void placeDueGrains() noexcept;
    const AnalysisFrame& newestFrame() const noexcept;
    double grainPeriodOf (const AnalysisFrame& frame) const noexcept;
    /** Live: the epoch of a voiced grain with this output centre, on the
        grid of the matched anchor; it lags its input by at least the
        latency and by less than a period more. */
    double gridEpoch (double outputCentre, double period) noexcept;
    /** A grain for the mark, its epoch sought for this period around
        sourcePosition (the first of a voiced passage at startingEpoch where
        given, else at the largest sample); its window rises over riseLength
        (at most the period) and falls over the period. */
    void placeGrain (double markPosition, double sourcePosition, double period, double riseLength, bool voiced,
                     std::optional<double> startingEpoch = std::nullopt) noexcept;
    /** A whole grain cut around the mark itself, as the studio places them. */
    void placeGrain (double markPosition, double period, bool voiced) noexcept { placeGrain (markPosition, markPosition, period, period, voiced); }

    /** A live grain still being added: its outputs from `next` to `last`
        are added in pieces of at most pieceLength, each at its first output
        sample, when all the input it reads has arrived. */
    struct PendingGrain
    {
        double outputCentre = 0.0, period = 0.0, riseLength = 0.0, epoch = 0.0;
        std::int64_t next = 0, last = -1;
        std::int64_t pieceLength = 1;
        bool voiced = false;
    };
    /** Sized for the most grains that can cover one output sample (a grain
        is pending only while it does): of those whose periods lie within an
        octave [p, 2p), the centres lie within 4p and each is followed by a
        mark 0.7 p or more on (six semitones up with notes given), so at most
        seven; the periods span under five octaves (55 to 1500 Hz). */
    static constexpr int maxPendingGrains = 35;
    void startLiveGrain (double outputCentre, double period, double riseLength, double epoch, bool voiced) noexcept;
    /** Adds the pieces that fall due at sampleCounter. */
    void addDuePieces() noexcept;
    std::int64_t nextPieceDue() const noexcept;
    /** Outputs [from, to] of a grain, by the fast or the reference path. */
    void addGrainPart (const PendingGrain& grain, std::int64_t from, std::int64_t to) noexcept;
    void addGrain (double markPosition, double period, double riseLength, double epoch, bool voiced) noexcept;
    /** Output samples [first, last] of a grain whose Hann half window is period long. */
    void addGrainSpan (double outputCentre, double period, double epoch, bool voiced, std::int64_t first, std::int64_t last) noexcept;
    void addGrainReference (double markPosition, double period, double riseLength, double epoch, bool voiced) noexcept;
    /** Outputs [first, last] of a grain, one cosine per window value. */
    void addGrainReferenceSpan (double outputCentre, double period, double riseLength, double epoch, bool voiced,
                                std::int64_t first, std::int64_t last) noexcept;
    double chooseEpoch (double markPosition, double period, bool voiced, std::optional<double> startingEpoch) noexcept;
    /** Whether a voiced grain cut around position follows the previous one (its epoch then matches the previous grain's). */
    bool followsPreviousGrain (double position, double period) const noexcept
    {
        return epochTracking && prevEpoch.has_value() && position - *prevEpoch < 3.0 * period;
    }

    EngineConfig config;
    AnalysisFrame currentFrame {};
    AnalysisFrame startFrame {};            // the newest frame before the first analysis
    EngineParams params {};
    PitchDetector detector;
    FrameDecision decision;
    GivenNotes givenNotes;
    EpochSearch epochSearch;

    std::unique_ptr<double[]> inputRing, olaSum, olaWeight, olaVoicedWeight;
    std::int64_t ringSize = 0;

    std::array<AnalysisFrame, frameHistorySize> frames {};
    LinearRamp mixRamp, gainRamp;

    std::int32_t outputDelay = latencySamples (EngineConfig::studio(), defaultSampleRate);
    std::int32_t analysisLookahead = 5040;
    std::int32_t ringMask = 32767;
    std::optional<double> prevEpoch;           // epoch of the last grain, while voiced grains follow each other
    std::optional<double> anchor;              // live: the latest matched epoch of a voiced passage
    double anchorPeriod = 0.0;                 // live: the anchor's last move per period
    /** Live: how far before the anchor, in periods, the period it is matched by is centred. */
    static constexpr double anchorTrail = 0.25;
    std::array<PendingGrain, maxPendingGrains> pendingGrains {};
    int pendingCount = 0;

    std::int64_t sampleCounter = 0;
    std::uint64_t frameCount = 0;
    double sampleRate = defaultSampleRate;
    double nextMark = 0.0;
    bool referenceGrainMode = false;
    bool referenceDetectorMode = false;
    bool epochTracking = true;           // off only to show what tracking mends
    double shortestPeriodSamples = defaultSampleRate / highestDetectableHz; // grain period limits, hoisted out of the per-sample path
    double longestPeriodSamples = defaultSampleRate / lowestDetectableHz;
};

} // namespace korvane
