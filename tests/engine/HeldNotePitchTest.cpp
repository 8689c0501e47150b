// Held sung notes come out on the note: the output's pitch, measured by
// autocorrelation rather than by the engine's own detector, stays on the
// target while the voice's waveform changes from period to period.
#include "EngineTestSupport.h"

#include <tests/support/PitchTracking.h>
#include <tests/support/VoiceSignals.h>

#include <gtest/gtest.h>

using namespace korvane;

namespace
{
/** A line of notes sung 20 to 45 cents off, each held 0.7 s. */
const std::vector<test::SungNote> detunedLine { { 57.3, 0.7 }, { 59.6, 0.7 }, { 62.25, 0.7 }, { 64.42, 0.7 },
                                                { 60.35, 0.7 }, { 55.62, 0.7 }, { 53.28, 0.7 } };

/** A bowed line, 20 to 35 cents off, each note held 0.6 s. */
const std::vector<test::SungNote> bowedLine { { 55.3, 0.6 }, { 57.72, 0.6 }, { 59.25, 0.6 }, { 62.3, 0.6 },
                                              { 64.7, 0.6 }, { 60.2, 0.6 }, { 50.25, 0.6 } };

/** Cents between the pitch of every 20 ms window of a signal on held notes
    (from `from` seconds after each note starts to its end) and the pitch it
    should have there. */
std::vector<double> heldNoteErrors (const std::vector<double>& signal, double fs, std::size_t delay, bool towardsNearestNote,
                                    const std::vector<test::SungNote>& line = detunedLine, double from = 0.2)
{
    const auto starts = test::noteStarts (line, fs);
    const auto window = (std::size_t) (0.02 * fs);
    std::vector<double> errors;

    for (std::size_t n = 0; n < line.size(); ++n)
    {
        const auto note = towardsNearestNote ? std::round (line[n].note) : line[n].note;
        const auto expectedHz = 440.0 * std::exp2 ((note - 69.0) / 12.0);
        const auto end = starts[n] + (std::size_t) (line[n].seconds * fs) - window - (std::size_t) (1.1 * fs / expectedHz);

        for (auto t = starts[n] + (std::size_t) (from * fs); t < end; t += (std::size_t) (0.005 * fs))
        {
            const auto hz = test::autocorrelationPitch (signal, fs, t + delay, window, expectedHz);
            errors.push_back (std::abs (1200.0 * std::log2 (hz / expectedHz)));
        }
    }

    return errors;
}
} // namespace

TEST (HeldNotePitch, SungVowelComesOutOnTheNote)
{
    // The vowel's two largest peaks per period are within a few percent of
    // each other and keep trading places. Cutting grains at the largest
    // sample then jumps between them and the output flutters; cutting each
    // grain where the waveform matches the previous one keeps it periodic.
    for (const auto fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto vibratoCents : { 0.0, 12.0 })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, vibrato " << vibratoCents << " cents");
            test::VoiceOptions voice;
            voice.vibratoCents = vibratoCents;
            auto input = test::sungVowel (detunedLine, fs, voice);

            if (vibratoCents == 0.0)
            {
                // The measurement itself, on the input's known pitch.
                EXPECT_LT (test::percentile (heldNoteErrors (input, fs, 0, false), 0.95), 0.5);
            }

            input.resize (input.size() + (std::size_t) (0.2 * fs), 0.0);   // room for the latency
            const auto percentile95 = [&] (bool epochTracking)
            {
                auto engine = test::makeEngine (fs, test::hardTuning());
                CorrectionEngineProbe::setEpochTracking (engine, epochTracking);
                const auto output = test::process (engine, input);
                return test::percentile (heldNoteErrors (output, fs, (std::size_t) engine.getOutputDelay(), true), 0.95);
            };

            EXPECT_LE (percentile95 (true), 3.0);
            EXPECT_GT (percentile95 (false), 3.0) << "the fixture no longer shows what matched epochs mend";
        }
}

TEST (HeldNotePitch, LiveEngineHoldsSungAndBowedNotesOnTheNote)
{
    // The live engine decides each grain from a frame that ends at the newest
    // input, a window of a few periods, and cuts it where the voice's
    // periods are predicted to recur: held notes must still sit on the
    // note from 0.1 s after they start, with and without vibrato, on a
    // voice whose halves are alike and on a string's sharp-cornered wave.
    struct Fixture
    {
        const char* name;
        const std::vector<test::SungNote>* line;
        bool bowed;
        double vibratoCents;
        double most;   // cents, p95
    };
    const Fixture fixtures[] { { "sung vowel", &detunedLine, false, 0.0, 1.0 },
                               { "sung vowel with vibrato", &detunedLine, false, 12.0, 1.0 },
                               { "bowed string", &bowedLine, true, 0.0, 1.0 },
                               { "bowed string with vibrato", &bowedLine, true, 15.0, 1.5 } };

    for (const auto fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto& fixture : fixtures)
        {
            SCOPED_TRACE (testing::Message() << fixture.name << " at " << fs << " Hz");
            test::VoiceOptions voice;
            voice.vibratoCents = fixture.vibratoCents;
            test::BowOptions bow;
            bow.vibratoCents = fixture.vibratoCents;
            auto input = fixture.bowed ? test::bowedString (*fixture.line, fs, bow) : test::sungVowel (*fixture.line, fs, voice);

            if (fixture.vibratoCents > 0.0)
            {
                // The vibrato is there to be taken out: the input itself is off the note.
                EXPECT_GT (test::percentile (heldNoteErrors (input, fs, 0, false, *fixture.line, 0.1), 0.95), 0.5 * fixture.vibratoCents);
            }

            input.resize (input.size() + (std::size_t) (0.05 * fs), 0.0);
            const auto percentile95 = [&] (bool epochTracking)
            {
                auto engine = test::makeEngine (fs, test::hardTuning(), EngineConfig::live());
                CorrectionEngineProbe::setEpochTracking (engine, epochTracking);
                std::vector<double> output = input;
                engine.processBlock (output.data(), (int) output.size(), [] (const AnalysisFrame&) {});
                return test::percentile (heldNoteErrors (output, fs, (std::size_t) engine.getOutputDelay(), true, *fixture.line, 0.1), 0.95);
            };

            EXPECT_LE (percentile95 (true), fixture.most);

            if (! fixture.bowed)
            {
                EXPECT_GT (percentile95 (false), 3.0) << "the fixture no longer shows what matched epochs mend";
            }
        }
}

TEST (HeldNotePitch, LiveEngineCorrectsALowJitteryVoice)
{
    // A low voice (80-130 Hz) sung 20 to 45 cents off its notes, whose every
    // period differs in length by about 0.6 % (standard deviation), as a
    // real voice's do. The live engine predicts its grains' epochs up to a
    // period past the newest matched one, so it cannot follow that jitter
    // as the studio engine does: it brings the voice to the notes, keeping
    // about the jitter the voice itself has.
    const std::vector<test::SungNote> line { { 40.3, 0.6 }, { 43.6, 0.6 }, { 45.2, 0.6 }, { 47.4, 0.6 }, { 42.3, 0.6 }, { 44.65, 0.6 } };

    for (const auto fs : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        test::VoiceOptions voice;
        voice.jitter = 0.006;
        auto input = test::sungVowel (line, fs, voice);

        // Off the notes, and unsteady about its own pitch by several cents.
        EXPECT_GT (test::percentile (heldNoteErrors (input, fs, 0, true, line, 0.1), 0.5), 20.0);
        EXPECT_GT (test::percentile (heldNoteErrors (input, fs, 0, false, line, 0.1), 0.95), 10.0);

        input.resize (input.size() + (std::size_t) (0.05 * fs), 0.0);
        auto engine = test::makeEngine (fs, test::hardTuning(), EngineConfig::live());
        auto output = input;
        engine.processBlock (output.data(), (int) output.size(), [] (const AnalysisFrame&) {});
        const auto errors = heldNoteErrors (output, fs, (std::size_t) engine.getOutputDelay(), true, line, 0.1);
        RecordProperty ("medianCentsTimes100At" + std::to_string ((int) fs), (int) std::lround (100.0 * test::percentile (errors, 0.5)));
        RecordProperty ("p95CentsTimes100At" + std::to_string ((int) fs), (int) std::lround (100.0 * test::percentile (errors, 0.95)));

        EXPECT_LE (test::percentile (errors, 0.5), 5.5);
        EXPECT_LE (test::percentile (errors, 0.95), 19.0);
    }
}
