#include "MidiExport.h"

#include <cmath>

namespace korvane::render
{

juce::MidiFile makeNoteFile (const std::vector<NoteRun>& notes, const std::vector<FrameRecord>& frames, const juce::String& trackName)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (midiTicksPerQuarter);

    juce::MidiMessageSequence tempo;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / midiBeatsPerMinute)), 0.0);
    tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
    file.addTrack (tempo);

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::textMetaEvent (3, trackName), 0.0); // 3: sequence or track name

    for (const auto& note : midiNotesFor (notes))
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note.note, (juce::uint8) note.velocity), note.startTick);
        track.addEvent (juce::MidiMessage::noteOff (1, note.note), note.endTick);
    }

    // Events at the same tick keep the order they were added in, so a
    // note's note-off comes before the next note's note-on.
    track.updateMatchedPairs();
    file.addTrack (track);

    juce::MidiMessageSequence bends;
    bends.addEvent (juce::MidiMessage::textMetaEvent (3, trackName + " (sung pitch)"), 0.0);

    // The bend range, as registered parameter 0 (pitch bend sensitivity).
    for (const auto& [controller, value] : { std::pair { 101, 0 }, { 100, 0 }, { 6, (int) pitchBendRangeSemitones }, { 38, 0 } })
        bends.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 0.0);

    for (const auto& bend : pitchBendsFor (notes, frames))
        bends.addEvent (juce::MidiMessage::pitchWheel (1, bend.value), bend.tick);

    file.addTrack (bends);
    return file;
}

} // namespace korvane::render
