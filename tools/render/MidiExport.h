#pragma once

// --midi: the notes the plug-in corrected towards, as a Standard MIDI File.

#include "PitchAnalysis.h"

#include <JuceHeader.h>

namespace korvane::render
{

/** The notes of a file as MIDI note runs: the sung notes, each beginning
    where the input's pitch arrives at it (refineOnset, within three hops of
    its first frame) and held until the next one where the voice slides on
    without a break. */
std::vector<NoteRun> notesForMidi (const PitchAnalysis& analysis);

/** MIDI velocity for a level in dB relative to full scale: 1 at -60 dB and below, 127 at 0 dB. */
int velocityForLevel (double levelDb);

/** Seconds as ticks at midiBeatsPerMinute and midiTicksPerQuarter. */
double ticksForSeconds (double seconds);

inline constexpr double pitchBendRangeSemitones = 2.0;

/** The 14-bit pitch-bend value for a deviation in semitones (8192 = none). */
int pitchBendFor (double semitones);

/** A type-1 file: a tempo track; a track named trackName with a note per run
    (channel 1); and a track "trackName (sung pitch)" of pitch bends on the
    same channel that carry the detected pitch's deviation from each note, for
    those who want the performance rather than the notes. Write it with
    writeTo (stream, 1). */
juce::MidiFile makeNoteFile (const std::vector<NoteRun>& notes, const std::vector<FrameRecord>& frames, const juce::String& trackName);

} // namespace korvane::render
