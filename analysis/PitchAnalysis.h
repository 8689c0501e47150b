#pragma once

// What the renderer measures while a file goes through the plug-in: the
// engine's own per-frame decisions on the input, and the pitch of the output
// measured afterwards by the same detector, so the "after" figures describe
// the audio that was written rather than the correction that was intended.

#include "NoteTiming.h"

#include <CorrectionEngine.h>
#include <PitchDetector.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane::analysis
{

/** One analysis frame of the file. Pitch fields are 0 when not voiced. */
struct FrameRecord
{
    double timeSeconds = 0.0;     // centre of the analysed window, from the start of the file
    float detectedHz = 0.0f;      // input pitch as the plug-in's engine detected it
    float detectedNote = 0.0f;    // fractional MIDI note relative to the tuning reference
    float targetNote = 0.0f;      // the note the engine chose
    float correctionCents = 0.0f; // the smoothed correction the engine applied
    float confidence = 0.0f;
    bool voiced = false;
    std::uint32_t givenClasses = 0; // pitch classes given by a notes file at this moment (bit c, C = 0); 0 where the key and scale applied
    float inputLevelDb = -120.0f; // RMS of the analysed input window, dB relative to full scale

    float outputHz = 0.0f;        // pitch of the rendered output at the same moment
    float outputNote = 0.0f;
    bool outputVoiced = false;
};

/** Distances in cents from the nearest permitted note over the voiced frames. */
struct DistanceStatistics
{
    std::size_t voicedFrames = 0;
    std::optional<double> medianCents;      // empty when no frame was voiced
    std::optional<double> percentile95Cents;
};

struct AnalysisSummary
{
    DistanceStatistics before; // the input
    DistanceStatistics after;  // the output
};

/** A run of voiced frames on one target note: a sung note as the plug-in heard it. */
struct NoteRun
{
    int note = 0;               // the target note (MIDI)
    double startSeconds = 0.0;  // from half a hop before its first frame...
    double endSeconds = 0.0;    // ...to half a hop after its last
    std::size_t firstFrame = 0;
    std::size_t lastFrame = 0;  // inclusive
    double levelDb = -120.0;    // mean input level over its frames
    double confidentSeconds = 0.0; // the part of it detected with high confidence

    double seconds() const noexcept { return endSeconds - startSeconds; }
};

/** A frame whose detection confidence reaches this counts as confidently pitched. */
inline constexpr float confidentFrame = 0.9f;

/** The sung notes of a file: every run of voiced frames on one target note
    lasting at least shortestNoteSeconds, in time order. */
std::vector<NoteRun> findSungNotes (const std::vector<FrameRecord>& frames, double hopSeconds);

/** Median and 95th percentile (linear interpolation between ranks) of a set of values. */
DistanceStatistics summariseDistances (std::vector<double> distancesCents);

/** Distance in cents of a fractional note from the nearest note the key and scale permit. */
double centsFromNearestPermittedNote (double note, std::int32_t keyIndex, std::int32_t scaleIndex);

/** The same for the notes permitted at one frame: those given by a notes file
    where it gave any, else the key and scale's. */
double centsFromNearestPermittedNote (double note, const FrameRecord& frame, const EngineParams& params);

/** A stretch of the input kept as it was, from firstSample on. */
struct KeptInput
{
    std::int64_t firstSample = 0;
    std::vector<float> samples;

    std::int64_t endSample() const noexcept { return firstSample + (std::int64_t) samples.size(); }
};

/** Collects FrameRecords while a file streams through the renderer.

    Input side: a second CorrectionEngine with the plug-in's exact parameters
    and engine configuration (Korvane's or Korvane Live's) runs over the same
    input. The engine's frames depend only on its input, parameters and
    configuration, so they are the frames the plug-in's own engine produced.
    The processor's published values would not do: they are one snapshot
    that a reader sees only at its latest, and describe the audio leaving
    the plug-in, its latency after it was analysed. A Korvane frame is timed
    at the middle of its window, a Korvane Live one at the newest input it saw.
    Output side: a PitchDetector, the detector inside the engine with the
    same framing, runs over the rendered output with the same range and
    reference. */
class PitchAnalysis
{
public:
    /** Allocates; call before the first sample. The length only sizes the frame list. */
    void prepare (double sampleRate, const EngineParams& params, std::int64_t expectedSamples,
                  const EngineConfig& config = EngineConfig::studio());

    /** Feed every input sample, in order, once. */
    void addInputSample (double x);

    /** A MIDI message of a notes file, before the input sample it falls on. */
    void addInputMidi (const std::uint8_t* bytes, std::size_t size) { inputEngine.applyMidi (bytes, size); }

    /** Feed every output sample (already time-aligned with the input), in order, once. */
    void addOutputSample (double y);

    const std::vector<FrameRecord>& getFrames() const noexcept { return frames; }
    const EngineParams& getParameters() const noexcept { return params; }
    AnalysisSummary summarise() const;

    /** Seconds from one frame to the next. */
    double hopSeconds() const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    /** How far either side of a frame's time a note's onset is looked for: three hops. */
    double onsetReachSamples() const noexcept;

    /** The input kept around every frame where a note may begin (a voiced
        frame after an unvoiced one or on another target), onsetReachSamples
        either side and a few of the longest periods beyond; the stretch
        holding a sample, or nullptr. Only these stretches are kept, so a long
        file costs little more memory than its frames. */
    const KeptInput* keptInputAt (std::int64_t sample) const noexcept;

private:
    double centreTimeOf (std::int64_t lastSampleIndex) const noexcept;

    CorrectionEngine inputEngine;
    PitchDetector outputDetector;
    bool causal = false;
    EngineParams params;
    double sampleRate = defaultSampleRate;
    std::int64_t inputSamples = 0;
    std::int64_t outputSamples = 0;
    std::size_t outputFrames = 0;
    std::vector<FrameRecord> frames;

    // The latest input, from which the stretches around possible onsets are kept.
    std::vector<float> recentInput;
    std::size_t recentPosition = 0;
    std::int64_t keptMargin = 0;
    std::int64_t keepUntil = 0;
    std::vector<KeptInput> keptInput;

    void keepInputAround (std::int64_t centreSample);

    // Squares of the input over the latest analysis window, for its level.
    std::vector<double> windowSquares;
    std::size_t windowPosition = 0;
    double windowEnergy = 0.0;
};

} // namespace korvane::analysis
