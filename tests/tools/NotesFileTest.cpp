// Reading notes files as sequencers write them: every declared track read,
// chunks the format does not know and trailing bytes skipped, and a broken
// track refused with where it breaks.
#include "RenderTestSupport.h"

#include <tools/render/NotesFile.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace korvane::test
{
namespace
{
using Bytes = std::vector<std::uint8_t>;
using render::NotesFile;
using render::readNotesFile;

// Four id bytes, then the body length as a big-endian 32-bit number, then the body; a 6-byte body
// gets the length bytes 0, 0, 0, 6. Only the first four characters of id are read.
Bytes chunk (const char* id, const Bytes& body)
{
    const auto n = (std::uint32_t) body.size();
    Bytes out (8 + body.size());

    for (std::size_t k = 0; k < 4; ++k)
    {
        out[k] = (std::uint8_t) id[k];
        out[4 + k] = (std::uint8_t) (n >> (24 - 8 * k));
    }

    std::copy (body.begin(), body.end(), out.begin() + 8);
    return out;
}

/** A file of the given type and declared track count at 480 ticks a quarter, then the chunks as given. */
Bytes smf (int type, int tracks, std::initializer_list<Bytes> chunks)
{
    // Type and track count each take two bytes with a zero high byte, so both must stay below 256.
    auto out = chunk ("MThd", { 0, (std::uint8_t) type, 0, (std::uint8_t) tracks, 0x01, 0xE0 });
    for (const auto& c : chunks)
        out.insert (out.end(), c.begin(), c.end());
    return out;
}

// Delta 0 followed by the end-of-track meta event with no data.
const Bytes endOfTrack { 0x00, 0xFF, 0x2F, 0x00 };

Bytes track (Bytes events)
{
    events.insert (events.end(), endOfTrack.begin(), endOfTrack.end());
    return chunk ("MTrk", events);
}

// C4 for a quarter note (0.5 s at the default 120 bpm), then E4 for another
// quarter, written with running status: the note-offs as note-ons of velocity 0.
const Bytes twoNotesRunning { 0x00, 0x90, 60, 100, 0x83, 0x60, 60, 0, 0x00, 64, 90, 0x83, 0x60, 64, 0 };

struct Expected
{
    double seconds;
    std::uint8_t status, first, second;
};

void expectMessages (const NotesFile& notes, std::initializer_list<Expected> expected)
{
    // ASSERT stops on a count mismatch before the loop indexes past the messages.
    ASSERT_EQ (notes.messages.size(), expected.size());
    std::size_t k = 0;

    for (const auto& e : expected)
    {
        // k is already advanced here, so failure messages count from 1.
        const auto& m = notes.messages[k++];
        EXPECT_NEAR (m.seconds, e.seconds, 1e-9) << "message " << k;
        EXPECT_EQ (m.bytes[0], e.status) << "message " << k;
        EXPECT_EQ (m.bytes[1], e.first) << "message " << k;
        EXPECT_EQ (m.bytes[2], e.second) << "message " << k;
    }
}

// Every call overwrites the same file, so cases run in a loop can share one folder.
std::optional<NotesFile> read (const TemporaryFolder& temp, const Bytes& bytes, juce::String& error)
{
    const auto file = temp.file ("notes.mid");
    file.replaceWithData (bytes.data(), bytes.size());
    return readNotesFile (file, error);
}
} // namespace

TEST (NotesFile, FilesAsSequencersWriteThemAreRead)
{
    TemporaryFolder temp;

    // A tempo of 100 bpm (600000 us a quarter) in a first track of its own.
    const auto tempoTrack = track ({ 0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0 });

    struct Case
    {
        const char* label;
        Bytes file;
        double quarter;   // seconds
    };
    // Each case must give the same four messages, with the quarter as the time unit. The tempo
    // track makes that 0.6 s, while the others keep 120 bpm. The over-long JUNK chunk and the
    // missing end event are accepted as well.
    const Case cases[] {
        { "running status across events", smf (0, 1, { track (twoNotesRunning) }), 0.5 },
        { "a chunk the format does not know, before the track", smf (0, 1, { chunk ("XFIH", { 1, 2, 3, 4, 5 }), track (twoNotesRunning) }), 0.5 },
        { "a chunk the format does not know, after the tracks", smf (0, 1, { track (twoNotesRunning), chunk ("XFKM", Bytes (300, 0x41)) }), 0.5 },
        { "trailing padding", smf (0, 1, { track (twoNotesRunning), Bytes (37, 0) }), 0.5 },
        { "a chunk running off the end", smf (0, 1, { track (twoNotesRunning), { 'J', 'U', 'N', 'K', 0, 0, 9, 0, 1, 2 } }), 0.5 },
        { "type 1 with a tempo-only first track", smf (1, 2, { tempoTrack, track (twoNotesRunning) }), 0.6 },
        { "a track without its end event", smf (0, 1, { chunk ("MTrk", twoNotesRunning) }), 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::String error;
        const auto notes = read (temp, c.file, error);
        ASSERT_TRUE (notes.has_value()) << error;
        // The two zero-velocity note-ons are closings, so they are not counted as notes.
        EXPECT_EQ (notes->noteCount, 2);
        // Note-offs written as zero-velocity note-ons are kept that way, with the running status
        // written out in full.
        expectMessages (*notes, { { 0.0, 0x90, 60, 100 }, { c.quarter, 0x90, 60, 0 }, { c.quarter, 0x90, 64, 90 }, { 2.0 * c.quarter, 0x90, 64, 0 } });
    }
}

TEST (NotesFile, PedalAndControllersThatEndNotesAreKeptOthersLeftOut)
{
    TemporaryFolder temp;
    juce::String error;
    // Alongside the note, the track carries controllers 64, 7, 121 and 124 and a 0xC1 message,
    // several of them under running status.
    const auto notes = read (temp, smf (0, 1, { track ({ 0x00, 0x91, 62, 100, 0x00, 0xB1, 64, 127, 0x00, 7, 100, 0x00, 0xC1, 5,
                                                         0x83, 0x60, 0x81, 62, 0, 0x00, 0xB1, 64, 0, 0x00, 124, 0, 0x00, 121, 0 }) }),
                             error);
    ASSERT_TRUE (notes.has_value()) << error;
    // Only controllers 64 and 124 survive. The pedal-down is listed before the note-on at time 0
    // even though the file has it after.
    expectMessages (*notes, { { 0.0, 0xB1, 64, 127 }, { 0.0, 0x91, 62, 100 }, { 0.5, 0x81, 62, 0 }, { 0.5, 0xB1, 64, 0 }, { 0.5, 0xB1, 124, 0 } });
}

TEST (NotesFile, BrokenTracksAreRefusedSayingWhichAndWhere)
{
    TemporaryFolder temp;
    auto cutShort = smf (1, 2, { track (twoNotesRunning), track (twoNotesRunning) });
    // Drops the last 6 bytes of the second track. That track starts at byte 41: 14 header bytes
    // plus the first track's 8-byte chunk header and 19-byte body.
    cutShort.resize (cutShort.size() - 6);

    struct Case
    {
        const char* label;
        Bytes file;
        const char* message;
    };
    const Case cases[] {
        { "a truncated track", cutShort, "has track 2 cut short: it starts at byte 41" },
        { "fewer tracks than declared", smf (1, 3, { track (twoNotesRunning), track (twoNotesRunning) }), "declares 3 tracks but holds 2" },
        { "data with no running status", smf (0, 1, { track ({ 0x00, 60, 100 }) }), "damaged track 1: a data byte where a status byte belongs at byte 23" },
        { "an event cut short inside its track", smf (0, 1, { chunk ("MTrk", { 0x00, 0x90, 60 }) }), "damaged track 1: the track ends inside a message at byte 22" },
        { "a header cut short", Bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0 }, "is cut short in its header" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::String error;
        EXPECT_FALSE (read (temp, c.file, error).has_value());
        // Only the fragment is checked, so the text around it may vary.
        EXPECT_TRUE (error.contains (c.message)) << error;
    }
}
} // namespace korvane::test
