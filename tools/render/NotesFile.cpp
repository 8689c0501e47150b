#include "NotesFile.h"

#include <algorithm>
#include <cmath>

namespace korvane::render
{

std::optional<NotesFile> readNotesFile (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = file.isDirectory() ? "is a folder, not a MIDI file" : "does not exist";
        return std::nullopt;
    }

    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
    {
        error = "cannot be read: " + stream.getStatus().getErrorMessage();
        return std::nullopt;
    }

    juce::MidiFile midi;
    int type = -1;

    if (! midi.readFrom (stream, true, &type))
    {
        error = "is not a Standard MIDI File, or it is damaged";
        return std::nullopt;
    }

    if (type != 0 && type != 1)
    {
        error = "is a type " + juce::String (type) + " MIDI file (independent sequences); give a type 0 or 1 file";
        return std::nullopt;
    }

    // Every track's ticks through the tempo changes of the whole file.
    midi.convertTimestampTicksToSeconds();

    NotesFile notes;
    notes.file = file;

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& message = holder->message;
            const auto* data = message.getRawData();
            const auto seconds = message.getTimeStamp();

            if (message.getRawDataSize() != 3 || ! std::isfinite (seconds) || seconds < 0.0)
                continue;

            const auto isNoteOn = message.isNoteOn (false);
            const auto isNoteOff = message.isNoteOff (true);
            const auto isAllOff = message.isAllNotesOff() || message.isAllSoundOff();

            if (! isNoteOn && ! isNoteOff && ! isAllOff)
                continue;

            notes.messages.push_back ({ seconds, { data[0], data[1], data[2] } });

            if (isNoteOn)
                ++notes.noteCount;

            notes.lastSeconds = std::max (notes.lastSeconds, seconds);
        }
    }

    // Time order, tracks merged; at one moment a note ends before the next
    // begins, so a note struck again on the same tick stays held.
    const auto isStart = [] (const NoteMessage& m) { return (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0; };
    std::stable_sort (notes.messages.begin(), notes.messages.end(), [&isStart] (const NoteMessage& a, const NoteMessage& b)
    {
        if (a.seconds != b.seconds)
            return a.seconds < b.seconds;

        return ! isStart (a) && isStart (b);
    });

    return notes;
}

NotesPlayer::NotesPlayer (const NotesFile* notesToPlay, double sampleRate)
    : notes (notesToPlay)
{
    if (notes != nullptr)
        for (const auto& message : notes->messages)
            samples.push_back ((juce::int64) std::llround (message.seconds * sampleRate));
}

void NotesPlayer::fillBlock (juce::int64 position, int count, juce::MidiBuffer& midi)
{
    midi.clear();

    forEachUpTo (position + count, [&] (juce::int64 sample, const NoteMessage& message)
    {
        midi.addEvent (message.bytes.data(), 3, (int) std::max<juce::int64> (0, sample - position));
    });
}

} // namespace korvane::render
