/*
 * Tests how a fractional note is snapped to the nearest note allowed by a key and scale index, and
 * how test::Decider turns a detected frequency into an analysis frame. Each decide call updates
 * the current note, the hold time and the applied correction, and the next call reads them, so
 * steps must run in order.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace
{
// Equal temperament with note 69 at the reference: note 60 gives 440 * 2^(-9/12), about 261.63 Hz.
double hzForNote (double note, double referenceHz = 440.0) { return referenceHz * std::exp2 ((note - 69.0) / 12.0); }
} // namespace

TEST (NoteSelection, NearestPermittedNote)
{
    struct Case { double note; int key; int scale; int expected; const char* label; };
    // Ties between two permitted notes go to the lower one. Out-of-range indices still give
    // defined results: keys 13 and -11 both act as 1, scale -3 acts as 0, and scale 7 acts as 4.
    const Case cases[] {
        { 61.5, 0, 1, 62, "C major: 61.5 goes to D" },
        { 61.0, 0, 1, 60, "C major: C sharp is never a target (tie to the lower note)" },
        { 60.5, 0, 0, 60, "chromatic tie goes to the lower note" },
        { 65.5, 0, 3, 64, "C major pentatonic: 1.5 from E and G, E wins" },
        { 63.9, 2, 4, 65, "D minor pentatonic: D# is not in it, F is" },
        { 60.2, 2, 4, 60, "D minor pentatonic contains C" },
        { 69.4, 0, 2, 70, "C natural minor has B flat, not A" },
        { 66.0, 0, -3, 66, "scale below range uses the chromatic row" },
        { 66.0, 0, 7, 65, "scale above range uses the minor pentatonic row: F and G tie, F wins" },
        { 61.0, 13, 1, 61, "key 13 behaves as C sharp" },
        { 61.0, -11, 1, 61, "key -11 behaves as C sharp" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nearestPermittedNote (c.note, c.key, c.scale), c.expected) << c.label;

    // D minor pentatonic permits exactly D, F, G, A and C.
    for (int pc = 0; pc < 12; ++pc)
    {
        const bool expected = pc == 2 || pc == 5 || pc == 7 || pc == 9 || pc == 0;
        EXPECT_EQ (isPermittedNote (60 + pc, 2, 4), expected) << "pitch class " << pc;
        // Notes -12 to -1 must give the same answers as 60 to 71, so the pitch class must land in
        // 0..11 even for negative notes.
        EXPECT_EQ (isPermittedNote (-12 + pc, 2, 4), expected) << "negative note, pitch class " << pc;
    }
}

TEST (NoteSelection, DetectedNoteFollowsReference)
{
    struct Case { float referenceHz; double hz; double expectedNote; };
    // With a 430 Hz reference, 440 Hz lies 12 * log2(440/430), about 0.40 semitones, above note
    // 69.
    const Case cases[] { { 440.0f, 440.0, 69.0 }, { 430.0f, 440.0, 69.0 + 12.0 * std::log2 (440.0 / 430.0) } };

    for (const auto& c : cases)
    {
        test::Decider decider;
        decider.params.referenceHz = c.referenceHz;
        const auto frame = decider.decide (c.hz);
        EXPECT_FLOAT_EQ (frame.detectedNote, (float) c.expectedNote);
    }
}

TEST (NoteSelection, HysteresisAndHoldTime)
{
    // Each step: the detected note, optional key/scale change, and the expected target and hold.
    struct Step { double note; int key; int scale; int target; bool held; const char* label; };
    // Steps share one decider. Up from 60 the target holds at 60.55 and moves at 60.57. Down from
    // 61 it holds at 60.45 and moves at 60.43. So the note must pass the midpoint by more than
    // 0.05 either way.
    const Step steps[] {
        { 60.00, 0, 0, 60, false, "first voiced frame chooses the note" },
        { 60.55, 0, 0, 60, true, "60.55 keeps 60" },
        { 60.57, 0, 0, 61, false, "60.57 switches to 61" },
        { 60.45, 0, 0, 61, true, "falling from 61 it stays above 60.44" },
        { 60.43, 0, 0, 60, false, "and switches below" },
        { 60.10, 0, 0, 60, true, "held" },
        { 60.10, 2, 1, 61, false, "key D major: C is no longer permitted, C sharp is nearest" },
        { 61.40, 2, 1, 61, true, "held on C sharp" },
    };

    test::Decider decider;
    double expectedHold = 0.0;

    for (const auto& s : steps)
    {
        decider.params.keyIndex = s.key;
        decider.params.scaleIndex = s.scale;

        const auto frame = decider.decide (hzForNote (s.note));
        // Hold grows by one hop per frame that keeps the target and resets to zero on any change,
        // including the first frame.
        expectedHold = s.held ? expectedHold + test::Decider::hopSeconds : 0.0;

        EXPECT_EQ (frame.targetNote, (float) s.target) << s.label;
        EXPECT_NEAR (decider.decision.getHeldSeconds(), expectedHold, 1e-12) << s.label;
    }
}

TEST (NoteSelection, UnvoicedFrameEndsTheNote)
{
    test::Decider decider;
    for (int i = 0; i < 10; ++i)
        decider.decide (hzForNote (60.3));
    ASSERT_GT (decider.decision.getHeldSeconds(), 0.0);
    ASSERT_NE (decider.decision.getAppliedCorrection(), 0.0);

    // A zero frequency is unvoiced: it clears pitch, target and correction, gives ratio 1 and
    // drops the current note.
    const auto gap = decider.decide (0.0);
    EXPECT_FALSE (gap.voiced);
    EXPECT_EQ (gap.detectedHz, 0.0f);
    EXPECT_EQ (gap.targetNote, 0.0f);
    EXPECT_EQ (gap.correctionCents, 0.0f);
    EXPECT_EQ (gap.pitchRatio, 1.0);
    EXPECT_DOUBLE_EQ (gap.periodSamples, 240.0);
    EXPECT_FALSE (decider.decision.getCurrentNote().has_value());
    EXPECT_EQ (decider.decision.getAppliedCorrection(), 0.0);

    // The same note again starts a new hold.
    decider.decide (hzForNote (60.3));
    // With no current note left, 60.3 is a fresh choice, so the hold restarts instead of
    // continuing.
    EXPECT_EQ (decider.decision.getHeldSeconds(), 0.0);
}
