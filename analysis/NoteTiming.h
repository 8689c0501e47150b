#pragma once

// How sung notes are told from slides and placed in MIDI time: one value each
// for the analysis that finds the notes and the help text that describes them.

namespace korvane::analysis
{

inline constexpr double shortestNoteSeconds = 0.1; // shorter runs on a note are slides and scoops through it, not notes
inline constexpr int midiTicksPerQuarter = 960;    // the notes' seconds map to ticks at 120 bpm
inline constexpr double midiBeatsPerMinute = 120.0;

} // namespace korvane::analysis
