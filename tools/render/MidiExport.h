#pragma once

// --midi: the notes the plug-in corrected towards, as a Standard MIDI File.

#include <NoteList.h>

#include <JuceHeader.h>

namespace korvane::render
{

// What the renderer measures and decides about a take comes from the analysis library.
using namespace analysis;

/** A type-1 file: a tempo track; a track named trackName with a note per run
    (channel 1); and a track "trackName (sung pitch)" of pitch bends on the
    same channel that carry the detected pitch's deviation from each note, for
    those who want the performance rather than the notes. Write it with
    writeTo (stream, 1). */
juce::MidiFile makeNoteFile (const std::vector<NoteRun>& notes, const std::vector<FrameRecord>& frames, const juce::String& trackName);

} // namespace korvane::render
