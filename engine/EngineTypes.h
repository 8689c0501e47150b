#pragma once

#include "SampleLimits.h"

#include <cstdint>

namespace korvane
{

/** The per-block parameter record the shell latches into the engine.
    Units follow the plug-in parameters: milliseconds, percent, Hz and dB. */
struct EngineParams
{
    float speedMs = 40.0f;       // retune time constant, ms (0 = hard tuning)
    float amount = 100.0f;       // share of the deviation corrected, percent
    float natural = 50.0f;       // extra ms of time constant on held notes
    float referenceHz = 440.0f;  // frequency of A4 (MIDI note 69)
    float outputDb = 0.0f;       // output gain, dB
    std::int32_t keyIndex = 0;   // scale root as pitch class, 0 = C
    std::int32_t scaleIndex = 0; // 0 Chromatic ... 4 Minor pentatonic
    std::int32_t rangeIndex = 0; // 0 Wide, 1 Low, 2 Mid, 3 High
    bool bypassed = false;       // treated signal faded out, gain 1
};

/** Where no pitch is known (before the first analysis, in unvoiced frames)
    grains are cut as for a 200 Hz period. */
inline constexpr double noPitchHz = 200.0;

constexpr double noPitchPeriod (double sampleRate) noexcept { return sampleRate / noPitchHz; }

/** The result of one analysis frame. In a frame that is not voiced the five
    float fields are 0. */
struct AnalysisFrame
{
    std::int64_t position = 0;     // input sample from which this frame applies
    double periodSamples = noPitchPeriod (defaultSampleRate);  // pitch period in full-rate samples
    double pitchRatio = 1.0;       // frequency ratio to apply
    float detectedHz = 0.0f;
    float detectedNote = 0.0f;     // fractional MIDI note relative to referenceHz
    float targetNote = 0.0f;       // whole MIDI note
    float correctionCents = 0.0f;  // applied (smoothed) correction
    float confidence = 0.0f;       // 0..1
    bool voiced = false;
    bool notesGiven = false;       // the permitted notes came from MIDI, not the key and scale
};

} // namespace korvane
