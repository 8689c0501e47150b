#pragma once

// --midi: the notes the plug-in corrected towards, as a Standard MIDI File.

#include "PitchAnalysis.h"

#include <JuceHeader.h>

namespace korvane::render
{

/** The notes of a file as MIDI note runs: the sung notes, each held until the
    next one where the voice slides on without a break. */
std::vector<NoteRun> notesForMidi (const std::vector<FrameRecord>& frames, double hopSeconds);

/** MIDI velocity for a level in dB relative to full scale: 1 at -60 dB and below, 127 at 0 dB. */
int velocityForLevel (double levelDb);

/** Seconds as ticks at midiBeatsPerMinute and midiTicksPerQuarter. */
double ticksForSeconds (double seconds);

/** A type-1 file: a tempo track, then one track named trackName with a note
    per run (channel 1). Write it with writeTo (stream, 1). */
juce::MidiFile makeNoteFile (const std::vector<NoteRun>& notes, const juce::String& trackName);

} // namespace korvane::render
