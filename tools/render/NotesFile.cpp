/*
 * Reads a Standard MIDI File into a time-sorted list of note-ons, note-offs and a few controllers
 * timed in seconds, then hands them to the plug-in as sample-placed MIDI blocks. readNotesFile
 * loads the bytes and parses them with SmfReader, which keeps only channel messages and tempo meta
 * events. It then lets the framework turn ticks into seconds through those tempo events, filters
 * and sorts. NotesPlayer turns each message's seconds into a sample index once, at construction,
 * and fillBlock moves a cursor forward through that list, so a message already given is never
 * given again.
 */
#include "NotesFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvane::render
{

namespace
{
/** The tracks of a Standard MIDI File as the framework's sequences, in
    ticks. Read by hand because the framework's reader refuses anything after
    the declared tracks, where the file format says a reader skips chunks it
    does not know (and sequencers leave padding): the declared tracks are
    read, other chunks and trailing bytes skipped, and only a broken header
    or track refused, saying which track and where. */
class SmfReader
{
public:
    // Only a pointer into content's data is kept, so content must outlive the reader;
    // readNotesFile uses it as a temporary right away.
    SmfReader (const juce::MemoryBlock& content) : bytes (static_cast<const std::uint8_t*> (content.getData())), size (content.getSize()) {}

    bool read (juce::MidiFile& midi, int& type, juce::String& error)
    {
        // A header chunk needs at least 14 bytes: the 4-byte "MThd" tag, a 32-bit length and three
        // 16-bit fields (format, track count, division). A file that starts with MThd but is
        // shorter gets the "cut short" message, anything else the "not a Standard MIDI File" one.
        if (size < 14 || std::memcmp (bytes, "MThd", 4) != 0)
        {
            error = size >= 4 && std::memcmp (bytes, "MThd", 4) == 0 ? "is cut short in its header" : "is not a Standard MIDI File (it does not start with MThd)";
            return false;
        }

        // All fields are big-endian; a header longer than 6 bytes is allowed, and its extra bytes
        // are skipped because chunks start at 8 + headerLength.
        const auto headerLength = big32 (4);
        type = big16 (8);
        const auto declaredTracks = big16 (10);
        const auto division = big16 (12);

        if (headerLength < 6 || 8 + (std::size_t) headerLength > size)
        {
            error = "has a damaged header (its length is " + juce::String ((juce::int64) headerLength) + " bytes)";
            return false;
        }

        if (division == 0)
        {
            error = "has a damaged header (no time division)";
            return false;
        }

        // With the top bit set, division is SMPTE timing: the high byte is minus the frames per
        // second as a signed byte, the low byte ticks per frame. For example 0xE728 gives 0xE7 =
        // -25, so 25 fps, and 40 ticks per frame; otherwise 0x01E0 means 480 ticks per quarter
        // note.
        if ((division & 0x8000) != 0)
            midi.setSmpteTimeFormat (-(int) (std::int8_t) (division >> 8), division & 0xFF);
        else
            midi.setTicksPerQuarterNote (division);

        auto offset = 8 + (std::size_t) headerLength;
        int tracksRead = 0;

        // The scan stops once the declared tracks are read or fewer than 8 bytes remain for
        // another chunk header; whatever is left is ignored.
        while (tracksRead < declaredTracks && offset + 8 <= size)
        {
            const auto length = (std::size_t) big32 (offset + 4);
            const auto isTrack = std::memcmp (bytes + offset, "MTrk", 4) == 0;

            if (isTrack)
            {
                const auto number = tracksRead + 1;

                // For example, a track at byte 22 that declares 100 bytes in a 60-byte file is
                // reported as ending 60 - 22 - 8 = 30 bytes into it.
                if (offset + 8 + length > size)
                {
                    error = "has track " + juce::String (number) + " cut short: it starts at byte " + juce::String ((juce::int64) offset)
                          + " and declares " + juce::String ((juce::int64) length) + " bytes, but the file ends "
                          + juce::String ((juce::int64) (size - offset - 8)) + " bytes into it";
                    return false;
                }

                juce::MidiMessageSequence sequence;

                // readTrack stays within this chunk's bounds and sets error itself when it
                // refuses.
                if (! readTrack (offset + 8, offset + 8 + length, number, sequence, error))
                    return false;

                midi.addTrack (sequence);
                ++tracksRead;
            }
            else if (offset + 8 + length > size)
            {
                break;   // an unknown chunk running off the end: trailing bytes
            }

            offset += 8 + length;
        }

        // For example, a header declaring 2 tracks followed by a single MTrk chunk and padding
        // ends here with "declares 2 tracks but holds 1".
        if (tracksRead < declaredTracks)
        {
            error = "declares " + juce::String (declaredTracks) + " tracks but holds " + juce::String (tracksRead);
            return false;
        }

        return true;
    }

private:
    // Callers make sure four bytes exist: the header fields are covered by the 14-byte check, and
    // chunk lengths by offset + 8 <= size.
    std::uint32_t big32 (std::size_t at) const noexcept
    {
        return ((std::uint32_t) bytes[at] << 24) | ((std::uint32_t) bytes[at + 1] << 16) | ((std::uint32_t) bytes[at + 2] << 8) | bytes[at + 3];
    }

    int big16 (std::size_t at) const noexcept { return (bytes[at] << 8) | bytes[at + 1]; }

    /** A variable-length quantity at position, which moves past it; false if it runs past end. */
    bool readLength (std::size_t& position, std::size_t end, std::uint32_t& value) const noexcept
    {
        // Seven bits per byte, the top bit meaning another byte follows, at most four bytes: 0x81
        // 0x48 gives (1 << 7) | 0x48 = 200. A fourth byte with its top bit set fails.
        value = 0;

        for (int k = 0; k < 4; ++k)
        {
            if (position >= end)
                return false;

            const auto b = bytes[position++];
            value = (value << 7) | (b & 0x7Fu);

            if ((b & 0x80) == 0)
                return true;
        }

        return false;
    }

    bool readTrack (std::size_t position, std::size_t end, int number, juce::MidiMessageSequence& sequence, juce::String& error) const
    {
        const auto fail = [&] (std::size_t where, const juce::String& what)
        {
            error = "has a damaged track " + juce::String (number) + ": " + what + " at byte " + juce::String ((juce::int64) where);
            return false;
        };

        // The running sum of delta times is each event's absolute tick, used as the sequence's
        // timestamps.
        double tick = 0.0;
        // Zero means no running status; a real channel status is always 0x80 or more.
        std::uint8_t runningStatus = 0;

        while (position < end)
        {
            const auto eventStart = position;
            std::uint32_t delta = 0;

            if (! readLength (position, end, delta))
                return fail (eventStart, "the track ends inside an event's time");

            tick += (double) delta;

            if (position >= end)
                return fail (eventStart, "the track ends after an event's time");

            auto status = bytes[position];

            // A meta event is 0xFF, a type byte, a length and data. Only end-of-track (0x2F) and
            // three-byte tempo events (0x51) matter; the tempo event is copied whole, from 0xFF
            // through its data, so the framework can use it when converting ticks to seconds.
            if (status == 0xFF)
            {
                if (position + 2 > end)
                    return fail (eventStart, "the track ends inside a meta event");

                const auto metaType = bytes[position + 1];
                auto dataStart = position + 2;
                std::uint32_t length = 0;

                if (! readLength (dataStart, end, length) || dataStart + length > end)
                    return fail (eventStart, "the track ends inside a meta event");

                if (metaType == 0x2F)
                    return true;   // end of track: what follows in the chunk is not read

                if (metaType == 0x51 && length == 3)
                    sequence.addEvent (juce::MidiMessage (bytes + position, (int) (dataStart + length - position), tick));

                position = dataStart + length;
                // Meta and system exclusive events cancel running status, so a data byte right
                // after one is refused rather than read under an earlier status.
                runningStatus = 0;
                continue;
            }

            // System exclusive data is length-prefixed and skipped whole.
            if (status == 0xF0 || status == 0xF7)
            {
                auto dataStart = position + 1;
                std::uint32_t length = 0;

                if (! readLength (dataStart, end, length) || dataStart + length > end)
                    return fail (eventStart, "the track ends inside a system exclusive message");

                position = dataStart + length;
                runningStatus = 0;
                continue;
            }

            // A data byte in status position reuses the last channel status; position stays on it
            // because it is the first data byte.
            if (status < 0x80)
            {
                if (runningStatus == 0)
                    return fail (position, "a data byte where a status byte belongs");

                status = runningStatus;
            }
            else if (status >= 0xF0)
            {
                return fail (position, "a system message that does not belong in a file");
            }
            else
            {
                runningStatus = status;
                ++position;
            }

            // Program change (0xCn) and channel pressure (0xDn) carry one data byte, which the
            // 0xE0 mask matches; note, aftertouch, controller and pitch bend messages carry two.
            const auto dataBytes = (status & 0xE0) == 0xC0 ? 1u : 2u;

            if (position + dataBytes > end)
                return fail (eventStart, "the track ends inside a message");

            // A one-data-byte message gets a zero third byte, which passes the check below and is
            // not copied, since only dataBytes + 1 bytes go into the message.
            const std::uint8_t message[] { status, bytes[position], dataBytes > 1 ? bytes[position + 1] : (std::uint8_t) 0 };

            if ((message[1] & 0x80) != 0 || (message[2] & 0x80) != 0)
                return fail (position, "a status byte where a data byte belongs");

            sequence.addEvent (juce::MidiMessage (message, (int) dataBytes + 1, tick));
            position += dataBytes;
        }

        return true;   // no end-of-track event: the chunk's end ends it
    }

    const std::uint8_t* bytes;
    std::size_t size;
};

/** The controllers the plug-in takes from a notes file: the sustain pedal,
    all sound off, all notes off and the mode changes, which end every note. */
bool isNoteController (const juce::MidiMessage& message)
{
    if (! message.isController())
        return false;

    const auto number = message.getControllerNumber();
    // Controller numbers go up to 127, so this takes 64, 120 and 123 to 127.
    return number == 64 || number == 120 || number >= 123;
}
} // namespace

// Error texts are worded to follow the file's name, as in "<name> does not exist".
std::optional<NotesFile> readNotesFile (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = file.isDirectory() ? "is a folder, not a MIDI file" : "does not exist";
        return std::nullopt;
    }

    juce::MemoryBlock content;

    if (! file.loadFileAsData (content))
    {
        error = "cannot be read";
        return std::nullopt;
    }

    juce::MidiFile midi;
    int type = -1;

    if (! SmfReader (content).read (midi, type, error))
        return std::nullopt;

    // The header check accepts any format number, so type 2 and anything higher is refused only
    // here, after the tracks have parsed.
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

            // Only three-byte messages pass, which drops program changes and channel pressure;
            // messages with negative or non-finite times are dropped too.
            if (message.getRawDataSize() != 3 || ! std::isfinite (seconds) || seconds < 0.0)
                continue;

            // A note-on with velocity zero is excluded here but taken as a note-off below, so it
            // is kept as an end and not counted in noteCount.
            const auto isNoteOn = message.isNoteOn (false);
            const auto isNoteOff = message.isNoteOff (true);

            if (! isNoteOn && ! isNoteOff && ! isNoteController (message))
                continue;

            notes.messages.push_back ({ seconds, { data[0], data[1], data[2] } });

            if (isNoteOn)
                ++notes.noteCount;

            // lastSeconds is the latest time of any kept message, controllers included.
            notes.lastSeconds = std::max (notes.lastSeconds, seconds);
        }
    }

    // Time order, tracks merged; at one moment a note ends before the next
    // begins, so a note struck again on the same tick stays held.
    const auto isStart = [] (const NoteMessage& m) { return (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0; };
    // The sort is stable, so messages of the same kind at the same moment keep file order: earlier
    // tracks first, then order within a track.
    std::stable_sort (notes.messages.begin(), notes.messages.end(), [&isStart] (const NoteMessage& a, const NoteMessage& b)
    {
        if (a.seconds != b.seconds)
            return a.seconds < b.seconds;

        return ! isStart (a) && isStart (b);
    });

    return notes;
}

// A null notesToPlay leaves samples empty, so the player gives nothing. The pointer is kept, so
// the NotesFile must outlive the player. A message at 0.5 s at 44100 Hz lands on sample 22050.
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
        // For a block at position 1024 with 512 samples, a message at sample 1100 goes at offset
        // 76; one left over from earlier, below position, is clamped to offset 0.
        midi.addEvent (message.bytes.data(), 3, (int) std::max<juce::int64> (0, sample - position));
    });
}

} // namespace korvane::render
