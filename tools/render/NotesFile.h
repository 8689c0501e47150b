#pragma once

// The notes of a Standard MIDI File as target notes for a render: every note
// of every track and channel, timed in seconds by the file's own tempo map,
// ready to be handed to the plug-in at the samples they fall on.

#include <JuceHeader.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvane::render
{

/** One note-on or note-off of the file, in seconds from its start. */
struct NoteMessage
{
    double seconds = 0.0;
    std::array<std::uint8_t, 3> bytes {};
};

struct NotesFile
{
    juce::File file;
    std::vector<NoteMessage> messages;   // in time order; at one moment note-offs come first
    int noteCount = 0;
    double lastSeconds = 0.0;            // when the last note ends
};

/** Reads a type 0 or type 1 Standard MIDI File. On failure returns nothing
    and says why in one sentence (about the file, without its name). */
std::optional<NotesFile> readNotesFile (const juce::File& file, juce::String& error);

/** Hands the file's messages to the plug-in block by block, at the samples
    they fall on (a message at t seconds goes before input sample
    round(t x rate)), and says which ones fell into each block. */
class NotesPlayer
{
public:
    NotesPlayer (const NotesFile* notesToPlay, double sampleRate);

    /** The messages of the block starting at sample position with count
        samples, at offsets within it, into midi (cleared first). */
    void fillBlock (juce::int64 position, int count, juce::MidiBuffer& midi);

    /** Each message before the input sample endSample not yet given, as the
        input sample it goes before, in order. */
    template <typename Callback>
    void forEachUpTo (juce::int64 endSample, Callback&& callback)
    {
        for (; next < samples.size() && samples[next] < endSample; ++next)
            callback (samples[next], notes->messages[next]);
    }

private:
    const NotesFile* notes;
    std::vector<juce::int64> samples;
    std::size_t next = 0;
};

} // namespace korvane::render
