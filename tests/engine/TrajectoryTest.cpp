/*
 * Checks how the engine turns a detected pitch into a correction: the target note and cents for a
 * steady 225 Hz tone, the one-pole glide set by speed and lengthened by natural on a held note,
 * the delay between an analysis and the frame published for it, and how stored frames are looked
 * up by position. The whole-engine tests drive test::process and read frames through
 * CorrectionEngineProbe or getCurrentFrame. The glide tests call test::Decider directly, one
 * decision per hop, so each step's coefficient can be read off.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace
{
/** Runs a steady 225 Hz sine at 48 kHz and returns the newest stored frame. */
AnalysisFrame steady225 (EngineParams params, double seconds = 0.5)
{
    auto engine = test::makeEngine (48000.0, params);
    test::process (engine, test::sine (225.0, 48000.0, (std::size_t) (seconds * 48000.0)));
    return CorrectionEngineProbe::newestFrame (engine);
}
} // namespace

TEST (Trajectory, HardTuningAndAmount)
{
    struct Case { float amount; double expectedCents; };
    // 225 Hz is note 69 + 12·log2(225/440) ≈ 57.389, so hard tuning to 57 needs −0.389 semitones,
    // which is −38.9 cents at full amount; amount scales this linearly, so 50 gives −19.5 and 0
    // gives none.
    const Case cases[] { { 100.0f, -38.9 }, { 50.0f, -19.5 }, { 0.0f, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        auto params = test::hardTuning();
        params.amount = c.amount;
        const auto frame = steady225 (params);

        ASSERT_TRUE (frame.voiced);
        EXPECT_NEAR (frame.detectedNote, 57.389, 0.001);
        EXPECT_EQ (frame.targetNote, 57.0f);
        EXPECT_NEAR (frame.correctionCents, c.expectedCents, 0.1);
        EXPECT_NEAR (frame.pitchRatio, std::exp2 (frame.correctionCents / 1200.0), 1e-6);
        // A 225 Hz period at 48 kHz is 48000/225 ≈ 213.33 samples.
        EXPECT_NEAR (frame.periodSamples, 48000.0 / 225.0, 0.05);
    }
}

TEST (Trajectory, SpeedFollowsOnePoleResponse)
{
    test::Decider decider;
    decider.params = test::hardTuning();
    decider.params.speedMs = 100.0f;

    const auto hop = test::Decider::hopSeconds;
    const auto note = 69.0 + 12.0 * std::log2 (225.0 / 440.0);
    const auto deviation = 57.0 - note;

    for (int n = 1; n <= 40; ++n)
    {
        const auto frame = decider.decide (225.0);
        // Starting from no correction, a one-pole glide with a 0.1 s time constant has reached 1 −
        // e^(−n·hop/0.1) of the full correction after n hops; the cents are divided by that full
        // correction, 100 cents per semitone times the deviation.
        const auto expected = 1.0 - std::exp (-n * hop / 0.1);
        EXPECT_NEAR (frame.correctionCents / (100.0 * deviation), expected, 1e-5) << "frame " << n;
    }
}

TEST (Trajectory, HeldNoteReachesSpeedPlusNatural)
{
    test::Decider decider;
    decider.params = test::hardTuning();
    decider.params.speedMs = 40.0f;
    decider.params.natural = 50.0f;
    const auto hop = test::Decider::hopSeconds;

    // About 0.3 s on the same note.
    while (decider.decision.getHeldSeconds() < 0.3)
        decider.decide (225.0);

    // One more frame from no correction shows the coefficient in use.
    decider.decision.setAppliedCorrection (0.0);
    // With the applied correction zeroed, this frame's correction is the coefficient times the
    // full correction, so the time constant comes back as −hop / ln(1 − coefficient); the expected
    // 90 ms is the 40 ms speed plus 50 ms from natural at 50 on a note held 0.3 s.
    const auto frame = decider.decide (225.0);
    const auto deviation = 57.0 - (69.0 + 12.0 * std::log2 (225.0 / 440.0));
    const auto coefficient = frame.correctionCents / (100.0 * deviation);
    const auto tau = -hop / std::log (1.0 - coefficient);
    EXPECT_NEAR (tau, 0.090, 1e-4);

    // At the start of a note only the speed counts.
    decider.decide (0.0);
    // The 0 Hz decision ends the held note, so this 225 Hz decision starts a new one, and its time
    // constant must be the 40 ms speed alone.
    const auto onset = decider.decide (225.0);
    const auto onsetTau = -hop / std::log (1.0 - onset.correctionCents / (100.0 * deviation));
    EXPECT_NEAR (onsetTau, 0.040, 1e-4);
}

TEST (Trajectory, PublishedFramesLagTheAnalysisByTheOutputDelay)
{
    auto engine = test::makeEngine (48000.0, test::hardTuning());
    std::vector<std::pair<std::size_t, AnalysisFrame>> published;
    test::process (engine, test::sine (225.0, 48000.0, 9000), [&] (std::size_t i, double, bool frame) {
        if (frame)
            published.emplace_back (i, engine.getCurrentFrame());
    });

    // Analyses fall at 4095 + 512·k, so the eighth is at 7679 and the ninth at 8191. The first
    // eight published frames are still the default: unvoiced, ratio 1, period 48000/200 = 240. The
    // ninth carries the analysis at position 0, which is an output delay of eight hops.
    ASSERT_GE (published.size(), 9u);
    for (std::size_t k = 0; k < 8; ++k)
    {
        SCOPED_TRACE (published[k].first);
        const auto& f = published[k].second;
        EXPECT_FALSE (f.voiced);
        EXPECT_EQ (f.detectedHz, 0.0f);
        EXPECT_EQ (f.pitchRatio, 1.0);
        EXPECT_DOUBLE_EQ (f.periodSamples, 240.0);
    }

    EXPECT_EQ (published[7].first, 7679u);
    EXPECT_EQ (published[8].first, 8191u);
    EXPECT_TRUE (published[8].second.voiced);
    EXPECT_EQ (published[8].second.position, 0);
    EXPECT_NEAR (published[8].second.detectedHz, 225.0, 0.1);
}

TEST (Trajectory, FrameLookupCoversHistoryAndFallsBackToDefault)
{
    auto engine = test::makeEngine (44100.0);
    // Before any analysis, the default frame's period is fs/200, which is 220.5 samples at 44.1
    // kHz.
    EXPECT_DOUBLE_EQ (engine.frameAt (100).periodSamples, 44100.0 / 200.0);

    test::process (engine, test::sine (225.0, 44100.0, 44100 * 4));
    const auto newest = CorrectionEngineProbe::newestFrame (engine);
    EXPECT_EQ (engine.frameAt (newest.position).position, newest.position);
    // A position beyond the newest returns the newest frame, and a negative position returns an
    // unvoiced frame.
    EXPECT_EQ (engine.frameAt (newest.position + 100000).position, newest.position);
    EXPECT_FALSE (engine.frameAt (-1).voiced);

    // Older than the 256 newest frames: the default frame.
    const auto tooOld = engine.frameAt (1000);
    EXPECT_FALSE (tooOld.voiced);
    EXPECT_DOUBLE_EQ (tooOld.periodSamples, 44100.0 / 200.0);
}
