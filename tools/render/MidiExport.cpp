#include "MidiExport.h"

#include "CommandLine.h"

#include <algorithm>
#include <cmath>

namespace korvane::render
{

std::vector<NoteRun> notesForMidi (const std::vector<FrameRecord>& frames, double hopSeconds)
{
    auto notes = findSungNotes (frames, hopSeconds);

    // A slide left out between two notes is not a rest: the first note lasts
    // until the second begins, unless the voice stopped in between.
    for (std::size_t i = 0; i + 1 < notes.size(); ++i)
    {
        const auto gap = std::next (frames.begin(), (std::ptrdiff_t) notes[i].lastFrame + 1);
        const auto next = std::next (frames.begin(), (std::ptrdiff_t) notes[i + 1].firstFrame);

        if (std::all_of (gap, next, [] (const FrameRecord& f) { return f.voiced; }))
            notes[i].endSeconds = notes[i + 1].startSeconds;
    }

    return notes;
}

int velocityForLevel (double levelDb)
{
    return std::clamp ((int) std::lround (1.0 + 126.0 * (levelDb + 60.0) / 60.0), 1, 127);
}

double ticksForSeconds (double seconds)
{
    return seconds * midiBeatsPerMinute / 60.0 * midiTicksPerQuarter;
}

juce::MidiFile makeNoteFile (const std::vector<NoteRun>& notes, const juce::String& trackName)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (midiTicksPerQuarter);

    juce::MidiMessageSequence tempo;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / midiBeatsPerMinute)), 0.0);
    tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
    file.addTrack (tempo);

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::textMetaEvent (3, trackName), 0.0); // 3: sequence or track name

    for (const auto& note : notes)
    {
        if (note.note < 0 || note.note > 127)
            continue;

        const auto velocity = (juce::uint8) velocityForLevel (note.levelDb);
        const auto start = std::round (ticksForSeconds (note.startSeconds));
        const auto end = std::max (start + 1.0, std::round (ticksForSeconds (note.endSeconds)));
        track.addEvent (juce::MidiMessage::noteOn (1, note.note, velocity), start);
        track.addEvent (juce::MidiMessage::noteOff (1, note.note), end);
    }

    // Events at the same tick keep the order they were added in, so a
    // note's note-off comes before the next note's note-on.
    track.updateMatchedPairs();
    file.addTrack (track);
    return file;
}

} // namespace korvane::render
