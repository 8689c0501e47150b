/*
 * Checks how a correction engine sizes itself for the host's sample rate, what it does before and
 * after preparation, and whether reset and repeated prepare calls bring it back to exactly the
 * state of a newly made engine. Each test builds engines through the shared test helpers and reads
 * internal sizes through CorrectionEngineProbe. Outputs are compared sample for sample with `==`,
 * so any leftover history fails the test.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace
{
// One row of expected preparation results per host rate. The rows agree with decimatedRate = fs /
// decimationFactor, e.g. 44100 / 3 = 14700.
struct RateCase
{
    double fs;
    int decimationFactor;
    double decimatedRate;
    int outputDelay;
    // In each row this is 0.105 s of samples rounded to nearest, e.g. 0.105 × 44100 = 4630.5 gives
    // 4631.
    int analysisLookahead;
    std::int64_t ringSize;
    // In each row this is 0.008 s of samples rounded down, e.g. 0.008 × 88200 = 705.6 gives 705.
    // The mix and gain ramps both use it.
    int rampLength;
};

// In each row outputDelay is 0.16 s of samples, e.g. 0.16 × 44100 = 7056, and ringSize is always a
// power of two.
constexpr RateCase rateCases[] {
    { 8000, 1, 8000, 1280, 840, 8192, 64 },
    { 22050, 1, 22050, 3528, 2316, 16384, 176 },
    { 44100, 3, 14700, 7056, 4631, 32768, 352 },
    { 48000, 4, 12000, 7680, 5040, 32768, 384 },
    { 88200, 7, 12600, 14112, 9261, 65536, 705 },
    { 96000, 8, 12000, 15360, 10080, 65536, 768 },
    { 192000, 16, 12000, 30720, 20160, 131072, 1536 },
    { 384000, 32, 12000, 61440, 40320, 262144, 3072 },
    // Out-of-range host rates run as the nearest supported rate.
    { 4000, 1, 8000, 1280, 840, 8192, 64 },
    { 768000, 32, 12000, 61440, 40320, 262144, 3072 },
};
} // namespace

TEST (EnginePreparation, DerivedValuesForEveryRate)
{
    for (const auto& c : rateCases)
    {
        SCOPED_TRACE (c.fs);
        auto engine = test::makeEngine (c.fs);
        const auto& detector = CorrectionEngineProbe::detector (engine);

        EXPECT_EQ (detector.decimationFactor, c.decimationFactor);
        EXPECT_DOUBLE_EQ (detector.decimatedRate, c.decimatedRate);
        EXPECT_EQ (engine.getOutputDelay(), c.outputDelay);
        EXPECT_EQ (CorrectionEngineProbe::analysisLookahead (engine), c.analysisLookahead);
        EXPECT_EQ (CorrectionEngineProbe::ringSize (engine), c.ringSize);
        // Both ramps must share one length, so mix and gain changes finish together.
        EXPECT_EQ (CorrectionEngineProbe::mixRamp (engine).lengthSamples, c.rampLength);
        EXPECT_EQ (CorrectionEngineProbe::gainRamp (engine).lengthSamples, c.rampLength);
    }
}

TEST (EnginePreparation, AntiAliasSectionsAt48k)
{
    auto engine = test::makeEngine (48000.0);
    const auto& s = CorrectionEngineProbe::detector (engine).getSections();

    struct Expected { double b0, b1, a1, a2; };
    const Expected expected[] { { 0.0190368, 0.0380737, -1.4796742, 0.5558215 },
                                { 0.0218839, 0.0437677, -1.7009643, 0.7884997 } };

    for (std::size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (s[i].b0, expected[i].b0, 1e-7);
        // Each section is symmetric in its feed-forward taps, so b2 must equal b0 exactly, not
        // just within tolerance.
        EXPECT_DOUBLE_EQ (s[i].b2, s[i].b0);
        EXPECT_NEAR (s[i].b1, expected[i].b1, 1e-7);
        EXPECT_NEAR (s[i].a1, expected[i].a1, 1e-7);
        EXPECT_NEAR (s[i].a2, expected[i].a2, 1e-7);
    }

    // Unity gain at DC: the sections are normalised low-passes.
    for (const auto& section : s)
        EXPECT_NEAR ((section.b0 + section.b1 + section.b2) / (1.0 + section.a1 + section.a2), 1.0, 1e-12);
}

TEST (EnginePreparation, NeverPreparedEngineIsSilentAndReportsNoFrame)
{
    CorrectionEngine engine;
    EXPECT_FALSE (engine.isPrepared());

    for (int i = 0; i < 20000; ++i)
    {
        double x = 0.5 * std::sin (i * 0.03);
        // With no prepare call, processSample reports no analysis frame and overwrites the sample
        // with 0.
        ASSERT_FALSE (engine.processSample (x));
        ASSERT_EQ (x, 0.0);
    }
}

TEST (EnginePreparation, PreparingAgainAtAnotherRateDropsAllHistory)
{
    auto engine = test::makeEngine (48000.0);
    test::process (engine, test::sine (220.0, 48000.0, 20000));
    ASSERT_GT (CorrectionEngineProbe::frameCount (engine), 0u);

    engine.prepare (96000.0);
    // These expected values repeat the 96000 row of rateCases. The engine must resize to the new
    // rate, not keep its 48000 sizes.
    EXPECT_EQ (CorrectionEngineProbe::ringSize (engine), 65536);
    EXPECT_EQ (engine.getOutputDelay(), 15360);
    EXPECT_EQ (CorrectionEngineProbe::frameCount (engine), 0u);
    EXPECT_FALSE (engine.getCurrentFrame().voiced);

    // Nothing from before may reach the output: a silent input stays exactly silent.
    std::vector<double> silence (40000, 0.0);
    const auto out = test::process (engine, silence);
    for (auto v : out)
        ASSERT_EQ (v, 0.0);
}

TEST (EnginePreparation, ResetGivesTheSameOutputAsAFreshEngine)
{
    // Both products, reset after noise and in the middle of a held tone
    // (grains and, live, their anchors still pending).
    const auto input = test::harmonicTone (231.0, 44100.0, 30000);
    // 12345 and 20011 are lengths that are not round numbers, so the reset hits partway through
    // internal groups and grains.
    const std::vector<double> before[] { test::noise (12345, 0.7), test::harmonicTone (97.0, 44100.0, 20011) };

    for (const auto& config : { EngineConfig::studio(), EngineConfig::live() })
        for (const auto& history : before)
        {
            SCOPED_TRACE (config.isCausal() ? "live" : "studio");
            auto fresh = test::makeEngine (44100.0, test::hardTuning(), config);
            const auto expected = test::process (fresh, input);

            auto used = test::makeEngine (44100.0, test::hardTuning(), config);
            test::process (used, history);
            used.reset();
            const auto actual = test::process (used, input);

            // Exact equality: any state that reset leaves behind would change at least one output
            // sample.
            ASSERT_EQ (actual, expected);
        }
}

// A host may prepare one engine at any rate after any other: from the lowest
// to the highest and back. Whatever the engine sized at an earlier rate, a
// 225 Hz tone must come out at 220 Hz, exactly as from an engine made fresh at
// that rate.
TEST (EnginePreparation, OneEngineCorrectsAtEveryRateItIsPreparedForInTurn)
{
    auto engine = test::makeEngine (8000.0, test::hardTuning());

    // The rates go down as well as up, so each prepare call must cope with buffers sized for a
    // larger or smaller earlier rate.
    for (const auto rate : { 8000.0, 384000.0, 8000.0, 44100.0, 384000.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        engine.prepare (rate);

        const auto length = (std::size_t) (1.2 * rate);
        const auto input = test::sine (225.0, rate, length);
        const auto output = test::process (engine, input);
        // Measuring starts 0.3 s in, so the engine's startup delay is left out. hardTuning moves
        // the 225 Hz input onto 220 Hz within 0.5 Hz.
        EXPECT_NEAR (test::measureFrequency (output, rate, (std::size_t) (0.3 * rate), length), 220.0, 0.5);

        auto fresh = test::makeEngine (rate, test::hardTuning());
        EXPECT_TRUE (output == test::process (fresh, input)) << "differs from an engine made at this rate";
    }
}
