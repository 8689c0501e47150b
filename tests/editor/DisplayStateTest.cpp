// The refresh timer's display state: what a tick takes from the processor,
// when a note stops being shown, the two history rings and the clip lamp,
// and the readout texts.
#include "EditorTestSupport.h"
#include "support/MessagePump.h"

#include "editor/DisplayText.h"

#include <cmath>
#include <limits>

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

    const DisplayState& state() const { return editor->getDisplayState(); }
    float lastInput() const { return state().inputHistory().newest(); }
    float lastTreated() const { return state().treatedHistory().newest(); }
};

/** Snapshots as the processor hands them out, numbered like its publications. */
struct Publisher
{
    std::uint64_t sequence = 0;

    AnalysisSnapshot next (float detectedNote, float targetNote, float correctionCents, bool voiced = true)
    {
        sequence += 2;
        AnalysisSnapshot s;
        s.detectedHz = 440.0f;
        s.detectedNote = detectedNote;
        s.targetNote = targetNote;
        s.correctionCents = correctionCents;
        s.confidence = voiced ? 0.9f : 0.0f;
        s.voiced = voiced;
        s.sequence = sequence;
        return s;
    }

    /** The same publication read again: nothing new has come. */
    AnalysisSnapshot again (const AnalysisSnapshot& s) const { return s; }
};

bool allGaps (const PitchHistory& history)
{
    for (int k = 0; k < PitchHistory::length; ++k)
        if (! std::isnan (history.oldestFirst (k)))
            return false;

    return true;
}
} // namespace

//==============================================================================
// The display rules on their own.

TEST (DisplayState, StartsWithNoNoteEmptyHistoryAndTheLampDark)
{
    const DisplayState state;
    EXPECT_FALSE (state.shownSnapshot().voiced);
    EXPECT_TRUE (allGaps (state.inputHistory()));
    EXPECT_TRUE (allGaps (state.treatedHistory()));
    EXPECT_FALSE (state.isClipLampLit());
}

TEST (DisplayState, NoteStaysForSixStaleRefreshesAndGoesOnTheSeventh)
{
    DisplayState state;
    Publisher publisher;
    const auto sung = publisher.next (69.3f, 69.0f, -30.0f);

    state.advance (sung, false);
    ASSERT_TRUE (state.shownSnapshot().voiced);

    for (int stale = 1; stale <= 6; ++stale)
    {
        state.advance (publisher.again (sung), false);
        EXPECT_TRUE (state.shownSnapshot().voiced) << "stale refresh " << stale;
        EXPECT_NEAR (state.inputHistory().newest(), 30.0f, 0.01f) << "stale refresh " << stale;
    }

    state.advance (publisher.again (sung), false);
    EXPECT_FALSE (state.shownSnapshot().voiced) << "seventh stale refresh";
    EXPECT_EQ (state.shownSnapshot().detectedNote, sung.detectedNote) << "only the voiced flag changes";
    EXPECT_TRUE (std::isnan (state.inputHistory().newest()));
    EXPECT_TRUE (std::isnan (state.treatedHistory().newest()));

    // However long nothing new comes, the note stays gone; the next publication
    // shows at once.
    for (int i = 0; i < 10000; ++i)
        state.advance (publisher.again (sung), false);

    EXPECT_FALSE (state.shownSnapshot().voiced);
    state.advance (publisher.next (60.0f, 60.0f, 0.0f), false);
    EXPECT_TRUE (state.shownSnapshot().voiced);
}

// A read that comes back with sequence 0 (a re-preparation, or three failed
// attempts) after a note counts as new: the note goes at once.
TEST (DisplayState, SequenceZeroAfterANoteDropsItAtOnce)
{
    DisplayState state;
    Publisher publisher;

    state.advance (publisher.next (69.0f, 69.0f, 0.0f), false);
    ASSERT_TRUE (state.shownSnapshot().voiced);

    state.advance (AnalysisSnapshot {}, false);
    EXPECT_FALSE (state.shownSnapshot().voiced);
    EXPECT_EQ (state.shownSnapshot().sequence, 0u);
    EXPECT_TRUE (std::isnan (state.inputHistory().newest()));
}

TEST (DisplayState, HistoryRecordsDeviationAndTreatedPitchInCents)
{
    DisplayState state;
    Publisher publisher;
    const auto gap = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* label;
        AnalysisSnapshot published;
        float input, treated; // NaN: a gap
    };
    const Case cases[] {
        { "30 cents sharp, fully corrected", publisher.next (69.3f, 69.0f, -30.0f), 30.0f, 0.0f },
        { "40 cents flat, half corrected", publisher.next (59.6f, 60.0f, 20.0f), -40.0f, -20.0f },
        { "unvoiced with a non-zero note", publisher.next (70.0f, 69.0f, 12.0f, false), gap, gap },
        { "beyond the graph range", publisher.next (71.5f, 70.0f, -200.0f), 150.0f, -50.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        state.advance (c.published, false);

        if (std::isnan (c.input))
        {
            EXPECT_TRUE (std::isnan (state.inputHistory().newest()));
            EXPECT_TRUE (std::isnan (state.treatedHistory().newest()));
        }
        else
        {
            EXPECT_NEAR (state.inputHistory().newest(), c.input, 0.01f);
            EXPECT_NEAR (state.treatedHistory().newest(), c.treated, 0.01f);
        }
    }
}

// The graph shows the last 160 refreshes, oldest first: it is full after 160,
// and the 161st pushes the first one out.
TEST (DisplayState, HistoryHoldsTheLast160RefreshesOldestFirst)
{
    DisplayState state;
    Publisher publisher;

    // Refresh k (from 1) records k / 10 cents.
    const auto refresh = [&] (int k) { state.advance (publisher.next (60.0f + (float) k / 1000.0f, 60.0f, 0.0f), false); };

    for (int k = 1; k <= 159; ++k)
        refresh (k);

    EXPECT_TRUE (std::isnan (state.inputHistory().oldestFirst (0))) << "one refresh short of full";
    EXPECT_NEAR (state.inputHistory().oldestFirst (1), 0.1f, 0.01f);

    refresh (160);

    for (int k = 0; k < 160; ++k)
        ASSERT_NEAR (state.inputHistory().oldestFirst (k), (float) (k + 1) / 10.0f, 0.01f) << "sample " << k;

    refresh (161);
    EXPECT_NEAR (state.inputHistory().oldestFirst (0), 0.2f, 0.01f) << "the first refresh has scrolled out";
    EXPECT_NEAR (state.inputHistory().newest(), 16.1f, 0.01f);
    EXPECT_NEAR (state.treatedHistory().newest(), 16.1f, 0.01f) << "both curves scroll together";
}

TEST (DisplayState, ClipLampHoldsFor25RefreshesAndRestarts)
{
    DisplayState state;
    const AnalysisSnapshot nothing;

    state.advance (nothing, true);
    EXPECT_TRUE (state.isClipLampLit());

    for (int i = 1; i <= 24; ++i)
    {
        state.advance (nothing, false);
        ASSERT_TRUE (state.isClipLampLit()) << i << " refreshes after the clip";
    }

    // A further clip restarts the count.
    state.advance (nothing, true);

    for (int i = 1; i <= 24; ++i)
        state.advance (nothing, false);

    EXPECT_TRUE (state.isClipLampLit()) << "24 refreshes after the second clip";
    state.advance (nothing, false);
    EXPECT_FALSE (state.isClipLampLit()) << "dark 25 refreshes after the last clip";

    for (int i = 0; i < 100; ++i)
        state.advance (nothing, false);

    EXPECT_FALSE (state.isClipLampLit());
    state.advance (nothing, true);
    EXPECT_TRUE (state.isClipLampLit()) << "and lights again at once, however long it was dark";
}

//==============================================================================
// The editor's timer feeding the rules from the real processor.

TEST (EditorRefresh, TheTimerRunsEvery33Ms)
{
    EditorHarness h;
    auto& editor = *h.editor;

    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 33);

    h.processor.publishAnalysisFrame (frame (69.3f, 69.0f, -30.0f));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor.getDisplayState().shownSnapshot().voiced; }))
        << "a refresh took the publication";
    EXPECT_NEAR (editor.getDisplayState().inputHistory().newest(), 30.0f, 0.01f);
}

// A sung note published by the real block routine, then the transport stops:
// the note stays for six refreshes and goes on the seventh.
TEST (EditorRefresh, ANoteFromTheBlockRoutineGoesSevenRefreshesAfterTheTransportStops)
{
    DisplayHarness h;
    double phase = 0.0;

    h.tick();
    EXPECT_FALSE (h.state().shownSnapshot().voiced) << "nothing published yet";

    playSine (h.processor, phase, 440.0, 16384);
    h.tick();
    const auto shown = h.state().shownSnapshot();
    ASSERT_TRUE (shown.voiced) << "a steady 440 Hz tone is a note";
    EXPECT_NEAR (shown.targetNote, 69.0f, 0.01f);
    EXPECT_NEAR (shown.detectedNote, 69.0f, 0.1f);
    EXPECT_NEAR (h.lastInput(), (shown.detectedNote - shown.targetNote) * 100.0f, 1.0e-4f);
    EXPECT_NEAR (h.lastTreated(), h.lastInput() + shown.correctionCents, 1.0e-4f);

    h.tick (6);
    EXPECT_TRUE (h.state().shownSnapshot().voiced);
    h.tick();
    EXPECT_FALSE (h.state().shownSnapshot().voiced);

    // Re-preparing sets the publication counter back to 0: a new note only
    // shows once the block routine publishes again.
    playSine (h.processor, phase, 440.0, 16384);
    h.tick();
    ASSERT_TRUE (h.state().shownSnapshot().voiced);
    h.processor.prepareToPlay (sampleRate, blockSize);
    h.tick();
    EXPECT_FALSE (h.state().shownSnapshot().voiced);
}

// The bypass parameter changes what is heard, not the history: the treated
// curve is always the deviation plus the reported correction.
TEST (EditorRefresh, TreatedHistoryIgnoresBypass)
{
    DisplayHarness h;
    h.setParameter ("bypass", 1.0f);
    h.show (frame (69.3f, 69.0f, -30.0f));
    EXPECT_NEAR (h.lastTreated(), 0.0f, 0.01f);
}

// The refresh takes the processor's clip flag, so one clip lights the lamp once.
TEST (EditorRefresh, ClipFromTheBlockRoutineLightsTheLamp)
{
    DisplayHarness h;
    double phase = 0.0;

    playSine (h.processor, phase, 220.0, 2048, 1.5f);
    h.tick();
    EXPECT_FALSE (h.state().isClipLampLit()) << "still inside the latency: nothing has come out yet";

    playSine (h.processor, phase, 220.0, 16384, 1.5f);
    h.tick();
    EXPECT_TRUE (h.state().isClipLampLit());
    EXPECT_FALSE (h.processor.outputClipped.load()) << "the refresh took the flag";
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
