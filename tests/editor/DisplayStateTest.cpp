// The refresh timer's display state: what a tick takes from the processor,
// when a note stops being shown, the two history rings and the clip lamp,
// and the readout texts.
#include "EditorTestSupport.h"
#include "support/MessagePump.h"

#include "editor/DisplayText.h"

#include <cmath>

namespace korvane::test
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Runs a steady sine through the processor's real block routine; the phase
    carries on from one call of a test to the next. */
void playSine (KorvaneProcessor& processor, double& phase, double hz, int numSamples, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples; done += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, level * (float) std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * hz / sampleRate;
        }

        processor.processBlock (buffer, midi);
    }
}

/** An editor whose timer is held still, so each refresh is one explicit call. */
struct DisplayHarness : EditorHarness
{
    DisplayHarness()
    {
        editor->stopTimer();
        processor.prepareToPlay (sampleRate, blockSize);
    }

    float lastInput() const { return ringAt (editor->getInputHistory(), 1); }
    float lastTreated() const { return ringAt (editor->getTreatedHistory(), 1); }

    /** The value written `ticksAgo` ticks before the next write (1 = latest). */
    float ringAt (const std::array<float, KorvaneEditor::historyLength>& ring, int ticksAgo) const
    {
        const auto n = (std::uint64_t) KorvaneEditor::historyLength;
        return ring[(size_t) ((editor->getHistoryWriteIndex() + n - (std::uint64_t) ticksAgo) % n)];
    }
};
} // namespace

TEST (DisplayState, StartsEmptyAndTheTimerRuns)
{
    EditorHarness h;
    auto& editor = *h.editor;

    EXPECT_FALSE (editor.getShownSnapshot().voiced);
    EXPECT_EQ (editor.getHistoryWriteIndex(), 0u);
    EXPECT_EQ (editor.getClipHoldTicks(), 0);

    for (const auto v : editor.getInputHistory())
        EXPECT_TRUE (std::isnan (v));
    for (const auto v : editor.getTreatedHistory())
        EXPECT_TRUE (std::isnan (v));

    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 33);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor.getHistoryWriteIndex() > 0u; })) << "the timer advanced the rings";
}

// A sung note published by the real block routine, then the transport stops:
// the note stays for six ticks and goes on the seventh.
TEST (DisplayState, NoteStaysForSixStaleTicksAndDropsOnTheSeventh)
{
    DisplayHarness h;
    double phase = 0.0;
    auto& editor = *h.editor;

    h.tick();
    EXPECT_FALSE (editor.getShownSnapshot().voiced) << "nothing published yet";
    EXPECT_TRUE (std::isnan (h.lastInput()));

    playSine (h.processor, phase, 440.0, 16384);
    h.tick();
    const auto shown = editor.getShownSnapshot();
    ASSERT_TRUE (shown.voiced) << "a steady 440 Hz tone is a note";
    EXPECT_NE (shown.sequence, 0u);
    EXPECT_NEAR (shown.targetNote, 69.0f, 0.01f);
    EXPECT_NEAR (shown.detectedNote, 69.0f, 0.1f);
    EXPECT_NEAR (h.lastInput(), (shown.detectedNote - shown.targetNote) * 100.0f, 1.0e-4f);
    EXPECT_NEAR (h.lastTreated(), h.lastInput() + shown.correctionCents, 1.0e-4f);

    for (int stale = 1; stale <= 6; ++stale)
    {
        h.tick();
        EXPECT_TRUE (editor.getShownSnapshot().voiced) << "stale tick " << stale;
        EXPECT_FALSE (std::isnan (h.lastInput())) << "stale tick " << stale;
    }

    h.tick();
    EXPECT_FALSE (editor.getShownSnapshot().voiced) << "seventh stale tick";
    EXPECT_EQ (editor.getShownSnapshot().detectedNote, shown.detectedNote) << "only the voiced flag changes";
    EXPECT_TRUE (std::isnan (h.lastInput()));
    EXPECT_TRUE (std::isnan (h.lastTreated()));

    // Many more stale ticks keep it dropped; a new publication brings it back at once.
    h.tick (500);
    EXPECT_FALSE (editor.getShownSnapshot().voiced);
    playSine (h.processor, phase, 440.0, 2048);
    h.tick();
    EXPECT_TRUE (editor.getShownSnapshot().voiced);
}

// A read that comes back with sequence 0 (a re-preparation, or three failed
// attempts) after a note counts as a new snapshot: the note goes at once.
TEST (DisplayState, SequenceBackToZeroDropsTheNoteImmediately)
{
    DisplayHarness h;
    double phase = 0.0;

    playSine (h.processor, phase, 440.0, 16384);
    h.tick();
    ASSERT_TRUE (h.editor->getShownSnapshot().voiced);

    h.processor.prepareToPlay (sampleRate, blockSize);
    h.tick();
    EXPECT_FALSE (h.editor->getShownSnapshot().voiced);
    EXPECT_EQ (h.editor->getShownSnapshot().sequence, 0u);
    EXPECT_TRUE (std::isnan (h.lastInput()));
}

TEST (DisplayState, RingsRecordDeviationAndTreatedPitchInCents)
{
    DisplayHarness h;
    const auto gap = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* label;
        AnalysisFrame published;
        float input, treated; // NaN: a gap
    };
    const Case cases[] {
        { "30 cents sharp, fully corrected", frame (69.3f, 69.0f, -30.0f), 30.0f, 0.0f },
        { "40 cents flat, half corrected", frame (59.6f, 60.0f, 20.0f), -40.0f, -20.0f },
        { "unvoiced with a non-zero note", frame (70.0f, 69.0f, 12.0f, false), gap, gap },
        { "beyond the graph range", frame (71.5f, 70.0f, -200.0f), 150.0f, -50.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto before = h.editor->getHistoryWriteIndex();
        h.show (c.published);
        EXPECT_EQ (h.editor->getHistoryWriteIndex(), (before + 1) % 160);

        if (std::isnan (c.input))
        {
            EXPECT_TRUE (std::isnan (h.lastInput()));
            EXPECT_TRUE (std::isnan (h.lastTreated()));
        }
        else
        {
            EXPECT_NEAR (h.lastInput(), c.input, 0.01f);
            EXPECT_NEAR (h.lastTreated(), c.treated, 0.01f);
        }
    }
}

// The bypass parameter changes what is heard, not the history: the treated
// ring is always the deviation plus the reported correction.
TEST (DisplayState, TreatedRingIgnoresBypass)
{
    DisplayHarness h;
    h.setParameter ("bypass", 1.0f);
    h.show (frame (69.3f, 69.0f, -30.0f));
    EXPECT_NEAR (h.lastTreated(), 0.0f, 0.01f);
}

TEST (DisplayState, RingsWrapAfter160Ticks)
{
    DisplayHarness h;
    auto& editor = *h.editor;

    // Tick k writes k / 10 cents into slot k.
    for (int k = 0; k < 160; ++k)
        h.show (frame (60.0f + (float) k / 1000.0f, 60.0f, 0.0f));

    EXPECT_EQ (editor.getHistoryWriteIndex(), 0u) << "full: the next write is the oldest slot";

    for (size_t k = 0; k < 160; ++k)
        ASSERT_NEAR (editor.getInputHistory()[k], (float) k / 10.0f, 0.01f) << "slot " << k;

    h.show (frame (61.0f, 60.0f, 0.0f));
    EXPECT_EQ (editor.getHistoryWriteIndex(), 1u);
    EXPECT_NEAR (editor.getInputHistory()[0], 100.0f, 0.01f) << "the 161st tick overwrites the first slot";
    EXPECT_NEAR (editor.getInputHistory()[1], 0.1f, 0.01f) << "the rest is untouched";
}

TEST (DisplayState, ClipLampHoldsFor25TicksAndRestarts)
{
    DisplayHarness h;
    auto& editor = *h.editor;

    h.tick();
    EXPECT_EQ (editor.getClipHoldTicks(), 0);

    h.processor.outputClipped.store (true);
    h.tick();
    EXPECT_EQ (editor.getClipHoldTicks(), 25);
    EXPECT_FALSE (h.processor.outputClipped.load()) << "the tick takes the flag";

    h.tick (24);
    EXPECT_EQ (editor.getClipHoldTicks(), 1) << "still lit on the 24th tick after";

    // A further clip restarts the count.
    h.processor.outputClipped.store (true);
    h.tick();
    EXPECT_EQ (editor.getClipHoldTicks(), 25);

    h.tick (25);
    EXPECT_EQ (editor.getClipHoldTicks(), 0) << "dark 25 ticks after the last clip";
    h.tick (10);
    EXPECT_EQ (editor.getClipHoldTicks(), 0) << "never below zero";

    // Clipping on every tick keeps it lit throughout.
    for (int i = 0; i < 40; ++i)
    {
        h.processor.outputClipped.store (true);
        h.tick();
        ASSERT_EQ (editor.getClipHoldTicks(), 25);
    }
}

// The flag set by the real block routine: a loud input comes out clipped once
// the fixed latency has passed.
TEST (DisplayState, ClipFromTheBlockRoutineLightsTheLamp)
{
    DisplayHarness h;
    double phase = 0.0;

    playSine (h.processor, phase, 220.0, 2048, 1.5f);
    h.tick();
    EXPECT_EQ (h.editor->getClipHoldTicks(), 0) << "still inside the latency: nothing has come out yet";

    playSine (h.processor, phase, 220.0, 16384, 1.5f);
    h.tick();
    EXPECT_EQ (h.editor->getClipHoldTicks(), 25);
}

TEST (DisplayText, NoteNamesRoundHalfToEven)
{
    const std::pair<float, const char*> cases[] {
        { 69.0f, "A4" }, { 60.4f, "C4" }, { 61.5f, "D4" }, { 62.5f, "D4" }, { 60.5f, "C4" },
        { 0.0f, "C-1" }, { -1.0f, "B-2" }, { -12.0f, "C-2" }, { 11.6f, "C0" }, { 127.0f, "G9" },
        { 70.49f, "A#4" }, { std::numeric_limits<float>::quiet_NaN(), "--" },
        { std::numeric_limits<float>::infinity(), "--" }, { 3.0e38f, "--" },
    };

    for (const auto& [note, expected] : cases)
        EXPECT_EQ (formatNoteName (note), expected) << note;
}

TEST (DisplayText, CorrectionAndFrequencyTexts)
{
    const std::pair<float, const char*> corrections[] {
        { 0.4f, "+0" }, { -0.4f, "0" }, { -40.0f, "-40" }, { 0.0f, "+0" }, { 2.5f, "+2" }, { -2.5f, "-2" },
        { 199.6f, "+200" }, { std::numeric_limits<float>::quiet_NaN(), "--" },
    };

    for (const auto& [cents, expected] : corrections)
        EXPECT_EQ (formatCorrectionCents (cents), expected) << cents;

    EXPECT_EQ (formatDetectedHz (220.0f), "220.0 Hz");
    EXPECT_EQ (formatDetectedHz (98.76f), "98.8 Hz");
}
} // namespace korvane::test
