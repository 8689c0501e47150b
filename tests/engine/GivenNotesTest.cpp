#include "EngineTestSupport.h"

#include <tests/support/PitchTracking.h>
#include <tests/support/VoiceSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <optional>
#include <vector>

using namespace korvane;

namespace
{
std::uint32_t classesOf (std::initializer_list<int> notes)
{
    std::uint32_t mask = 0;
    for (auto n : notes)
        mask |= 1u << (n % 12);
    return mask;
}

struct Message
{
    std::int64_t position;
    std::vector<std::uint8_t> bytes;
};
} // namespace

TEST (GivenNotes, MessagesAsHostsSendThem)
{
    struct Case
    {
        const char* label;
        std::vector<Message> messages;
        std::uint32_t heldAfter;
    };

    const Case cases[] {
        { "one held note", { { 0, { 0x90, 62, 100 } } }, classesOf ({ 62 }) },
        { "two held notes permit both", { { 0, { 0x90, 62, 100 } }, { 5, { 0x90, 69, 90 } } }, classesOf ({ 62, 69 }) },
        { "octaves share a pitch class", { { 0, { 0x90, 50, 100 } }, { 0, { 0x90, 62, 100 } }, { 3, { 0x80, 62, 0 } } }, classesOf ({ 50 }) },
        { "note-off", { { 0, { 0x90, 62, 100 } }, { 10, { 0x80, 62, 64 } } }, 0 },
        { "note-on with velocity 0 is a note-off", { { 0, { 0x90, 62, 100 } }, { 10, { 0x90, 62, 0 } } }, 0 },
        { "note-off for a note never started", { { 0, { 0x90, 62, 100 } }, { 4, { 0x80, 64, 0 } } }, classesOf ({ 62 }) },
        { "a note-off releases only its own channel", { { 0, { 0x90, 62, 100 } }, { 0, { 0x93, 62, 100 } }, { 8, { 0x83, 62, 0 } } }, classesOf ({ 62 }) },
        { "any channel", { { 0, { 0x9F, 61, 100 } } }, classesOf ({ 61 }) },
        { "all notes off", { { 0, { 0x90, 62, 100 } }, { 0, { 0x95, 65, 100 } }, { 9, { 0xB2, 123, 0 } } }, 0 },
        { "all sound off", { { 0, { 0x90, 62, 100 } }, { 9, { 0xB0, 120, 0 } } }, 0 },
        { "system reset", { { 0, { 0x90, 62, 100 } }, { 9, { 0xFF } } }, 0 },
        { "note-off before note-on at one sample", { { 0, { 0x90, 62, 100 } }, { 7, { 0x80, 62, 0 } }, { 7, { 0x90, 64, 100 } } }, classesOf ({ 64 }) },
        { "other controllers change nothing", { { 0, { 0x90, 62, 100 } }, { 9, { 0xB0, 7, 127 } }, { 9, { 0xB0, 1, 64 } }, { 9, { 0xE0, 0, 64 } } }, classesOf ({ 62 }) },
        { "omni off ends every note", { { 0, { 0x90, 62, 100 } }, { 0, { 0x91, 65, 100 } }, { 9, { 0xB1, 124, 0 } } }, 0 },
        { "omni on ends every note", { { 0, { 0x90, 62, 100 } }, { 9, { 0xB0, 125, 0 } } }, 0 },
        { "mono on ends every note", { { 0, { 0x90, 62, 100 } }, { 9, { 0xB0, 126, 1 } } }, 0 },
        { "poly on ends every note", { { 0, { 0x90, 62, 100 } }, { 9, { 0xB0, 127, 0 } } }, 0 },
        { "a note released while the pedal is down stays", { { 0, { 0x90, 62, 100 } }, { 1, { 0xB0, 64, 127 } }, { 5, { 0x80, 62, 0 } } }, classesOf ({ 62 }) },
        { "the pedal coming up lets go of it", { { 0, { 0x90, 62, 100 } }, { 1, { 0xB0, 64, 64 } }, { 5, { 0x80, 62, 0 } }, { 9, { 0xB0, 64, 63 } } }, 0 },
        { "a note still under its key stays when the pedal comes up",
          { { 0, { 0x90, 62, 100 } }, { 1, { 0xB0, 64, 127 } }, { 2, { 0x90, 65, 100 } }, { 5, { 0x80, 62, 0 } }, { 9, { 0xB0, 64, 0 } } }, classesOf ({ 65 }) },
        { "a note struck again under the pedal is held by its key",
          { { 0, { 0x90, 62, 100 } }, { 1, { 0xB0, 64, 127 } }, { 2, { 0x80, 62, 0 } }, { 3, { 0x90, 62, 90 } }, { 9, { 0xB0, 64, 0 } } }, classesOf ({ 62 }) },
        { "a pedal holds only its own channel's notes", { { 0, { 0x90, 62, 100 } }, { 1, { 0xB1, 64, 127 } }, { 5, { 0x80, 62, 0 } } }, 0 },
        { "pressing the pedal after the release keeps nothing", { { 0, { 0x90, 62, 100 } }, { 1, { 0x80, 62, 0 } }, { 5, { 0xB0, 64, 127 } } }, 0 },
        { "all notes off lets go of the pedal's notes", { { 0, { 0x90, 62, 100 } }, { 1, { 0xB0, 64, 127 } }, { 2, { 0x80, 62, 0 } }, { 9, { 0xB0, 123, 0 } } }, 0 },
        { "truncated note-on", { { 0, { 0x90, 62 } } }, 0 },
        { "running status (data bytes only) is ignored", { { 0, { 0x90, 62, 100 } }, { 2, { 64, 100 } }, { 3, { 64, 100, 0 } } }, classesOf ({ 62 }) },
        { "a status byte where data belongs", { { 0, { 0x90, 0x90, 100 } }, { 1, { 0x90, 62, 0xF8 } } }, 0 },
        { "system messages", { { 0, { 0xF8 } }, { 0, { 0xF0, 0x7E, 0x7F, 0xF7 } }, { 0, { 0xF2, 1, 2 } } }, 0 },
        { "empty message", { { 0, {} } }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        GivenNotes notes;
        for (const auto& m : c.messages)
            notes.apply (m.bytes.data(), m.bytes.size(), m.position);

        EXPECT_EQ (notes.heldClasses(), c.heldAfter);
        EXPECT_EQ (notes.classesAt (1000), c.heldAfter);
        EXPECT_EQ (notes.classesAt (-1), 0u) << "before the first message nothing was held";
    }
}

TEST (GivenNotes, ChangesAreFoundAtTheirPositions)
{
    GivenNotes notes;
    notes.noteOn (0, 60, 100);
    notes.noteOn (0, 64, 200);
    notes.noteOff (0, 60, 300);
    notes.allNotesOff (400);

    EXPECT_EQ (notes.classesAt (99), 0u);
    EXPECT_EQ (notes.classesAt (100), classesOf ({ 60 }));
    EXPECT_EQ (notes.classesAt (199), classesOf ({ 60 }));
    EXPECT_EQ (notes.classesAt (200), classesOf ({ 60, 64 }));
    EXPECT_EQ (notes.classesAt (300), classesOf ({ 64 }));
    EXPECT_EQ (notes.classesAt (400), 0u);

    // Far more changes than are remembered: recent positions stay exact, and
    // one older than all of them sees what was held before the oldest kept.
    for (int k = 0; k < 1000; ++k)
        notes.noteOn (0, k % 2 == 0 ? 62 : 63, 1000 + k), notes.noteOff (0, k % 2 == 0 ? 62 : 63, 1000 + k + 1);

    // Each position from 1000 to 1999 holds one note (62 at even, 63 at odd
    // positions), and nothing from 2000 on: the last 64 changes are those at
    // 1937 to 2000.
    static_assert (GivenNotes::historySize == 64);
    EXPECT_EQ (notes.classesAt (2000), 0u);
    EXPECT_EQ (notes.classesAt (1999), classesOf ({ 63 }));
    EXPECT_EQ (notes.classesAt (1998), classesOf ({ 62 }));
    EXPECT_EQ (notes.classesAt (1937), classesOf ({ 63 })) << "the oldest change kept";
    EXPECT_EQ (notes.classesAt (1936), classesOf ({ 62 })) << "what was held before it";
    EXPECT_EQ (notes.classesAt (500), classesOf ({ 62 })) << "older than the history: what was held before its oldest change";

    notes.reset();
    EXPECT_EQ (notes.heldClasses(), 0u);
    EXPECT_EQ (notes.classesAt (1999), 0u);
}

TEST (GivenNotes, PermittedClassesReplaceTheScale)
{
    // C major does not permit C sharp or A sharp; given notes permit exactly theirs.
    const auto givenAsharp = classesOf ({ 70 });
    EXPECT_EQ (nearestPermittedNote (57.39, givenAsharp), 58);
    EXPECT_EQ (nearestPermittedNote (65.0, givenAsharp), 70) << "the nearest A sharp, in any octave";
    EXPECT_EQ (nearestPermittedNote (57.39, scalePitchClasses (0, 1)), 57);
    EXPECT_EQ (nearestPermittedNote (60.6, 0u), 61) << "an empty mask permits every note";

    for (int key = -13; key <= 25; ++key)
        for (int scale = 0; scale < 5; ++scale)
            for (int note = 40; note < 52; ++note)
                ASSERT_EQ (isPermittedNote (note, scalePitchClasses (key, scale)),
                           ((ScaleMasks::forIndex (scale) >> (((note - key) % 12 + 12) % 12)) & 1u) != 0)
                    << "key " << key << " scale " << scale << " note " << note;
}

TEST (GivenNotes, EngineTargetsTheHeldNoteFromItsPosition)
{
    // 225 Hz is note 57.39: A (57) in C major; A sharp (58) while MIDI holds
    // an A sharp. The note-on arrives in the middle of a block, 1 s in. A
    // studio frame describes the middle of its span, a live one its newest
    // input: either way the note-on counts from the frames describing a
    // moment after it.
    for (const auto& config : { EngineConfig::studio(), EngineConfig::live() })
    {
        SCOPED_TRACE (config.isCausal() ? "live" : "studio");
        constexpr double fs = 48000.0;
        auto engine = test::makeEngine (fs, test::hardTuning(), config);
        auto input = test::sine (225.0, fs, (std::size_t) (2.0 * fs));
        const auto onAt = (std::size_t) fs + 77;

        const auto collect = [&] (const AnalysisFrame&) {};
        engine.processBlock (input.data(), (int) onAt, collect);
        const auto before = engine.frameAt ((std::int64_t) onAt - 1);
        const std::uint8_t noteOn[] { 0x90, 70, 100 };
        engine.applyMidi (noteOn, sizeof (noteOn));
        EXPECT_EQ (engine.getGivenNotes().heldClasses(), classesOf ({ 70 }));

        // The rest in steps; after each, the frames describing moments up to
        // 0.1 s back are final (a studio frame is decided half its span
        // after the moment it describes) and still remembered.
        constexpr std::size_t step = 2400;
        const auto settled = (std::int64_t) (0.1 * fs);
        auto checkedFrom = (std::int64_t) onAt;
        std::optional<AnalysisFrame> after, firstLive;

        for (auto position = onAt; position < input.size(); position += step)
        {
            const auto count = std::min (step, input.size() - position);
            engine.processBlock (input.data() + position, (int) count, collect);
            const auto final = (std::int64_t) (position + count) - settled;

            if (! after.has_value() && final > (std::int64_t) onAt + 4800)
            {
                after = engine.frameAt ((std::int64_t) onAt + 4800);

                // A live frame describes its newest input: the one a hop after the note-on is the first to take it.
                const auto hopSamples = CorrectionEngineProbe::detectorHop (engine) * CorrectionEngineProbe::detector (engine).decimationFactor;
                firstLive = engine.frameAt ((std::int64_t) onAt + hopSamples);
            }

            // Every frame that describes a moment after the note-on targets it.
            for (auto p = checkedFrom; p < final; p += 64)
                ASSERT_EQ (engine.frameAt (p).targetNote, engine.frameAt (p).position >= (std::int64_t) onAt ? 58.0f : 57.0f) << p;

            checkedFrom = std::max (checkedFrom, final);
        }

        EXPECT_EQ (before.targetNote, 57.0f);
        EXPECT_FALSE (before.notesGiven);
        ASSERT_TRUE (after.has_value());
        EXPECT_EQ (after->targetNote, 58.0f);
        EXPECT_TRUE (after->notesGiven);
        EXPECT_NEAR (after->correctionCents, 61.1, 0.2);
        EXPECT_GT (checkedFrom, (std::int64_t) fs * 3 / 2);

        if (config.isCausal())
        {
            EXPECT_TRUE (firstLive->notesGiven);
            EXPECT_EQ (firstLive->targetNote, 58.0f);
        }

        // A reset (new state or settings) keeps the note held, and the
        // frames after it target it from the first; the host saying the
        // timeline jumped or stopped lets go of it, and so does preparing.
        engine.reset();
        EXPECT_EQ (engine.getGivenNotes().heldClasses(), classesOf ({ 70 }));
        input = test::sine (225.0, fs, (std::size_t) fs);
        engine.processBlock (input.data(), (int) (0.5 * fs), collect);
        const auto afterReset = engine.frameAt ((std::int64_t) (0.1 * fs));
        EXPECT_EQ (afterReset.targetNote, 58.0f);
        EXPECT_TRUE (afterReset.notesGiven);

        const std::uint8_t pedalDown[] { 0xB0, 64, 127 }, noteOff[] { 0x80, 70, 0 };
        engine.applyMidi (pedalDown, sizeof (pedalDown));
        engine.releaseGivenNotes();
        EXPECT_EQ (engine.getGivenNotes().heldClasses(), 0u);
        engine.applyMidi (noteOn, sizeof (noteOn));
        engine.applyMidi (noteOff, sizeof (noteOff));
        EXPECT_EQ (engine.getGivenNotes().heldClasses(), 0u) << "the pedal was let go of too";
        engine.processBlock (input.data() + (int) (0.5 * fs), (int) (0.5 * fs), collect);
        EXPECT_EQ (CorrectionEngineProbe::newestFrame (engine).targetNote, 57.0f);

        engine.applyMidi (noteOn, sizeof (noteOn));
        engine.prepare (fs);
        EXPECT_EQ (engine.getGivenNotes().heldClasses(), 0u);
    }
}

TEST (GivenNotes, TheCorrectionReachesAGivenNoteUpToATritoneAwayWhileTheScaleKeepsItsLimit)
{
    // Only C given. Detected pitches up to a tritone from the nearest C are
    // corrected all the way to it; the same permitted classes coming from the
    // key and scale keep the correction within two semitones.
    struct Case
    {
        double detected;
        double expectedTarget;
    };
    const Case cases[] { { 61.13, 60.0 }, { 62.37, 60.0 }, { 63.9, 60.0 }, { 65.3, 60.0 }, { 65.98, 60.0 },
                         { 66.1, 72.0 }, { 68.8, 72.0 }, { 70.4, 72.0 }, { 71.05, 72.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.detected);
        const auto hz = 440.0 * std::exp2 ((c.detected - 69.0) / 12.0);

        for (const bool given : { true, false })
        {
            FrameDecision decision;
            const auto frame = decision.decide ({ true, hz, 0.99 }, test::hardTuning(), classesOf ({ 60 }), given,
                                                test::Decider::hopSeconds, 48000.0);
            const auto wanted = 100.0 * (c.expectedTarget - c.detected);
            const auto reachable = given ? wanted : std::clamp (wanted, -200.0, 200.0);

            EXPECT_EQ (frame.targetNote, (float) c.expectedTarget);
            EXPECT_EQ (frame.notesGiven, given);
            EXPECT_NEAR (frame.correctionCents, reachable, 0.01) << (given ? "given" : "scale");
            EXPECT_NEAR (frame.pitchRatio, std::exp2 (reachable / 1200.0), 1e-6);
        }
    }
}

TEST (GivenNotes, WrongNotesUpToFiveSemitonesOffLandOnTheGivenNotes)
{
    // Each note sung wrong by one to five semitones, above and below, with
    // the detuning a singer adds; the written notes are held over MIDI from
    // each note's start. Every held note (from 0.2 s after it starts) lands
    // on its written note, measured by autocorrelation, in both timings.
    struct Case
    {
        int written;
        double sungOffset;
    };
    const Case cases[] { { 62, 1.13 }, { 64, -0.91 }, { 62, -2.37 }, { 65, 2.21 }, { 67, -3.08 },
                         { 60, 3.17 }, { 64, -4.12 }, { 62, 3.94 }, { 69, -5.06 }, { 60, 4.87 } };

    std::vector<test::SungNote> sung;
    for (const auto& c : cases)
        sung.push_back ({ c.written + c.sungOffset, 0.6 });

    for (const auto& config : { EngineConfig::studio(), EngineConfig::live() })
    {
        for (const auto fs : { 44100.0, 48000.0 })
        {
            SCOPED_TRACE (std::string (config.isCausal() ? "live, " : "studio, ") + std::to_string (fs));
            auto engine = test::makeEngine (fs, test::hardTuning(), config);
            auto signal = test::sungVowel (sung, fs, { 6.0, 5.5, 0.04, 0.4 });
            const auto starts = test::noteStarts (sung, fs);
            const auto ignore = [] (const AnalysisFrame&) {};

            std::size_t done = 0;
            for (std::size_t k = 0; k < sung.size(); ++k)
            {
                engine.processBlock (signal.data() + done, (int) (starts[k] - done), ignore);
                done = starts[k];

                if (k > 0)
                {
                    const std::uint8_t off[] { 0x80, (std::uint8_t) cases[k - 1].written, 0 };
                    engine.applyMidi (off, sizeof (off));
                }

                const std::uint8_t on[] { 0x90, (std::uint8_t) cases[k].written, 100 };
                engine.applyMidi (on, sizeof (on));
            }

            const auto latency = (std::size_t) engine.getOutputDelay();
            signal.resize (signal.size() + latency, 0.0);
            engine.processBlock (signal.data() + done, (int) (signal.size() - done), ignore);

            for (std::size_t k = 0; k < sung.size(); ++k)
            {
                std::vector<double> cents;
                const auto target = 440.0 * std::exp2 ((cases[k].written - 69.0) / 12.0);
                const auto window = (std::size_t) (0.02 * fs);
                const auto end = starts[k] + (std::size_t) (sung[k].seconds * fs) - window - (std::size_t) (1.1 * fs / target);

                for (auto t = starts[k] + (std::size_t) (0.2 * fs); t < end; t += (std::size_t) (0.005 * fs))
                {
                    const auto hz = test::autocorrelationPitch (signal, fs, t + latency, window, target);
                    cents.push_back (std::abs (1200.0 * std::log2 (std::max (hz, 1.0) / target)));
                }

                EXPECT_LE (test::percentile (cents, 0.95), 3.0)
                    << "note " << k << ", " << cases[k].written << " sung " << cases[k].sungOffset << " off";
            }
        }
    }
}

TEST (GivenNotes, ASungWrongNoteLandsOnTheWrittenNote)
{
    // Written C D E F G; the fourth note sung a whole tone too high (G, a
    // little flat), which C major keeps on G. With the written notes held
    // over MIDI from each note's start, every held note (from 0.2 s after it
    // starts) lands on its written note, measured by autocorrelation, not by
    // the engine's detector.
    const std::vector<test::SungNote> sung { { 60.1, 0.6 }, { 62.2, 0.6 }, { 63.9, 0.6 }, { 66.9, 0.6 }, { 67.1, 0.6 } };
    const int written[] { 60, 62, 64, 65, 67 };

    for (const auto fs : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        auto params = test::hardTuning();
        params.scaleIndex = 1;   // C major
        auto engine = test::makeEngine (fs, params);
        auto signal = test::sungVowel (sung, fs, { 6.0, 5.5, 0.04, 0.4 });
        const auto starts = test::noteStarts (sung, fs);
        const auto ignore = [] (const AnalysisFrame&) {};

        std::size_t done = 0;
        for (std::size_t k = 0; k < sung.size(); ++k)
        {
            engine.processBlock (signal.data() + done, (int) (starts[k] - done), ignore);
            done = starts[k];

            if (k > 0)
            {
                const std::uint8_t off[] { 0x80, (std::uint8_t) written[k - 1], 0 };
                engine.applyMidi (off, sizeof (off));
            }

            const std::uint8_t on[] { 0x90, (std::uint8_t) written[k], 100 };
            engine.applyMidi (on, sizeof (on));
        }

        const auto latency = (std::size_t) engine.getOutputDelay();
        signal.resize (signal.size() + latency, 0.0);
        engine.processBlock (signal.data() + done, (int) (signal.size() - done), ignore);

        for (std::size_t k = 0; k < sung.size(); ++k)
        {
            std::vector<double> cents;
            const auto target = 440.0 * std::exp2 ((written[k] - 69.0) / 12.0);

            const auto window = (std::size_t) (0.02 * fs);
            const auto end = starts[k] + (std::size_t) (sung[k].seconds * fs) - window - (std::size_t) (1.1 * fs / target);

            for (auto t = starts[k] + (std::size_t) (0.2 * fs); t < end; t += (std::size_t) (0.005 * fs))
            {
                const auto hz = test::autocorrelationPitch (signal, fs, t + latency, window, target);
                cents.push_back (std::abs (1200.0 * std::log2 (std::max (hz, 1.0) / target)));
            }

            EXPECT_LE (test::percentile (cents, 0.95), 3.0) << "note " << k << " on " << written[k];
        }
    }
}
