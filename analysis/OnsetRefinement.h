#pragma once

// Where a sung note begins, finer than the detector's frames can say, for the
// MIDI file's note-ons.

#include <SampleLimits.h>

#include <cstdint>
#include <optional>
#include <span>

namespace korvane::analysis
{

/** What is known of a note before its onset is looked for. */
struct OnsetQuestion
{
    double sampleRate = defaultSampleRate;
    double referenceHz = 440.0;
    std::int32_t keyIndex = 0;
    std::int32_t scaleIndex = 0;
    int note = 60;                // the note that begins (MIDI)
    double aroundSample = 0.0;    // where the detector's frames put its start
    double reachSamples = 0.0;    // how far either side of that to look
};

/** The sample at which the input's pitch arrives at the note: the start of
    the unbroken stretch, around aroundSample, where a short-window pitch
    estimate is periodic and nearest (of the notes the key and scale permit)
    to the note. input holds the samples from firstSample on. Empty when the
    stretch is not found within the reach, or reaches back to its edge. */
std::optional<double> refineOnset (std::span<const float> input, std::int64_t firstSample, const OnsetQuestion& question);

} // namespace korvane::analysis
