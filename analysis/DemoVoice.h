#pragma once

// The built-in demo material: a short sung line in C major, deliberately off
// key, made from arithmetic alone so every run produces the same samples.

#include <optional>
#include <vector>

namespace korvane::analysis
{

/** One sung note of the demo line. */
struct DemoNote
{
    int midiNote;       // the intended note of the melody (60 = C4)
    double detuneCents; // how far the singer misses it, 20 to 45 cents either way
    double seconds;     // duration including the glide into the next note
    int vowel;          // index into the vowel table of DemoVoice.cpp
    double restAfter;   // silence (a breath) after the note, seconds
    bool scoop;         // starts from below and slides up into the note
};

/** The melody the demo sings, in order. */
const std::vector<DemoNote>& demoMelody();

/** Sings a melody at a sample rate: a band-limited glottal source with vowel
    formants, vibrato on held notes, glides between legato notes, scoops and a
    little breath noise. Deterministic; peak level about -6 dBFS. */
std::vector<float> synthesiseVoice (const std::vector<DemoNote>& melody, double sampleRate);

/** The demo line, synthesiseVoice (demoMelody(), sampleRate). */
std::vector<float> synthesiseDemoVoice (double sampleRate);

/** The pitch the voice aims at a moment of a melody, as a fractional MIDI
    note (the missed note, glides and scoops, without vibrato and drift);
    empty before the first note, in rests and after the last. */
std::optional<double> sungPitchAt (const std::vector<DemoNote>& melody, double seconds);

inline constexpr double demoSampleRate = 48000.0;

} // namespace korvane::analysis
