// The notes and pitch bends of the renderer's --midi file, in ticks (1920 a
// second: 960 per quarter at 120 bpm), before any file format is involved.
#include <NoteList.h>

#include <gtest/gtest.h>

#include <vector>

namespace korvane::test
{
namespace
{
analysis::NoteRun run (int note, double start, double end, double levelDb = -6.0, std::size_t first = 0, std::size_t last = 0)
{
    analysis::NoteRun r;
    r.note = note;
    r.startSeconds = start;
    r.endSeconds = end;
    r.levelDb = levelDb;
    r.firstFrame = first;
    r.lastFrame = last;
    return r;
}

TEST (NoteList, EachRunBecomesANoteInWholeTicksThatMidiCanHold)
{
    struct Case
    {
        const char* label;
        analysis::NoteRun run;
        std::vector<analysis::MidiNote> expected;
    };

    const Case cases[] {
        { "half a second from 0.5 s", run (60, 0.5, 1.0, 0.0), { { 60, 127, 960.0, 1920.0 } } },
        { "rounded to the nearest tick", run (64, 0.1003, 0.20052, -30.0), { { 64, 64, 193.0, 385.0 } } },
        { "never shorter than a tick", run (67, 1.0, 1.0001, -60.0), { { 67, 1, 1920.0, 1921.0 } } },
        { "quieter than -60 dB still sounds", run (67, 0.0, 0.1, -90.0), { { 67, 1, 0.0, 192.0 } } },
        { "above note 127", run (128, 0.0, 1.0), {} },
        { "below note 0", run (-1, 0.0, 1.0), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto notes = analysis::midiNotesFor ({ c.run });
        ASSERT_EQ (notes.size(), c.expected.size());

        for (std::size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ (notes[i].note, c.expected[i].note);
            EXPECT_EQ (notes[i].velocity, c.expected[i].velocity);
            EXPECT_EQ (notes[i].startTick, c.expected[i].startTick);
            EXPECT_EQ (notes[i].endTick, c.expected[i].endTick);
        }
    }
}

TEST (NoteList, PitchBendsFollowTheSungPitchInStepsOfHalfACentAndCentreAtTheEnd)
{
    // Frames 10 ms apart over note 60 from 0.1 s to 0.2 s: set at the
    // note-on, moved only by an audible change, never after the note-off.
    std::vector<analysis::FrameRecord> frames (6);
    const float sung[] { 60.10f, 60.1005f, 60.20f, 0.0f, 59.90f, 59.90f };

    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        frames[i].timeSeconds = 0.1 + 0.01 * (double) i;
        frames[i].detectedNote = sung[i];
        frames[i].voiced = sung[i] > 0.0f;
    }

    const auto bends = analysis::pitchBendsFor ({ run (60, 0.1, 0.2, -6.0, 0, 5) }, frames);

    struct Expected
    {
        double tick;
        int value;
    };

    const Expected expected[] {
        { 192.0, analysis::pitchBendFor (0.10) },  // at the note-on, though the frame is there too
        { 230.0, analysis::pitchBendFor (0.20) },  // 0.0005 semitones is no change; 0.1 is
        { 269.0, analysis::pitchBendFor (-0.10) }, // the unvoiced frame sends nothing
        { 384.0, 8192 },                         // centred at the note-off
    };

    ASSERT_EQ (bends.size(), std::size (expected));

    for (std::size_t i = 0; i < bends.size(); ++i)
    {
        EXPECT_EQ (bends[i].tick, expected[i].tick) << i;
        EXPECT_EQ (bends[i].value, expected[i].value) << i;
    }

    EXPECT_EQ (analysis::pitchBendFor (0.0), 8192);
    EXPECT_EQ (analysis::pitchBendFor (analysis::pitchBendRangeSemitones), 16383);
    EXPECT_EQ (analysis::pitchBendFor (-analysis::pitchBendRangeSemitones), 0);
}
} // namespace
} // namespace korvane::test
