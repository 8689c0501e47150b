#pragma once

// The notes the plug-in corrected towards and the pitch they were sung at, as
// MIDI events in ticks: what the renderer's --midi file holds, free of any
// MIDI file writer.

#include "NoteTiming.h"
#include "PitchAnalysis.h"

#include <vector>

namespace korvane::analysis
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

/** One note as a MIDI file holds it: from its note-on to its note-off, in whole ticks. */
struct MidiNote
{
    int note = 0;
    int velocity = 1;
    double startTick = 0.0;
    double endTick = 1.0; // at least a tick after the start
};

/** A note per run that MIDI can hold (notes 0 to 127), in the runs' order. */
std::vector<MidiNote> midiNotesFor (const std::vector<NoteRun>& notes);

/** A pitch-bend value (pitchBendFor) at a tick. */
struct PitchBend
{
    double tick = 0.0;
    int value = 8192;
};

/** The sung pitch around each note as pitch bends, in the order they are
    sent: set at the note-on, moved whenever it changes audibly (about half a
    cent), and centred again at the note-off. */
std::vector<PitchBend> pitchBendsFor (const std::vector<NoteRun>& notes, const std::vector<FrameRecord>& frames);

} // namespace korvane::analysis
