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

/** Cents between the pitch of every 20 ms window of a signal on held notes
    (from 0.2 s after each note starts to its end) and the pitch it should
    have there. */
std::vector<double> heldNoteErrors (const std::vector<double>& signal, double fs, std::size_t delay, bool towardsNearestNote)
{
    const auto starts = test::noteStarts (detunedLine, fs);
    const auto window = (std::size_t) (0.02 * fs);
    std::vector<double> errors;

    for (std::size_t n = 0; n < detunedLine.size(); ++n)
    {
        const auto note = towardsNearestNote ? std::round (detunedLine[n].note) : detunedLine[n].note;
        const auto expectedHz = 440.0 * std::exp2 ((note - 69.0) / 12.0);
        const auto end = starts[n] + (std::size_t) (detunedLine[n].seconds * fs) - window - (std::size_t) (1.1 * fs / expectedHz);

        for (auto t = starts[n] + (std::size_t) (0.2 * fs); t < end; t += (std::size_t) (0.005 * fs))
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
