// The frames a render describes are those of the engine that rendered it:
// Korvane's or Korvane Live's, each timed as that engine times them.
#include <PitchAnalysis.h>

#include <tests/support/Signals.h>
#include <tests/support/VoiceSignals.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace korvane::test
{
using analysis::PitchAnalysis;
}

namespace korvane::test
{
TEST (PitchAnalysisFrames, AreTheFramesOfTheProductsEngine)
{
    constexpr double rate = 48000.0;
    const auto input = sungVowel ({ { 57.3, 0.4 }, { 62.25, 0.4 } }, rate);
    EngineParams params;
    params.speedMs = 0.0f;

    for (const auto& config : { EngineConfig::studio(), EngineConfig::live() })
    {
        SCOPED_TRACE (config.isCausal() ? "live" : "studio");
        PitchAnalysis frames;
        frames.prepare (rate, params, (std::int64_t) input.size(), config);

        CorrectionEngine engine (config);
        engine.setParameters (params);
        engine.prepare (rate);
        std::vector<AnalysisFrame> expected;

        for (const auto x : input)
        {
            frames.addInputSample (x);
            auto y = x;
            if (engine.processSample (y))
                expected.push_back (engine.frameAt (std::numeric_limits<std::int64_t>::max()));
            frames.addOutputSample (x);
        }

        const auto& records = frames.getFrames();
        ASSERT_EQ (records.size(), expected.size());
        EXPECT_NEAR (frames.hopSeconds(), config.isCausal() ? 0.0025 : 512.0 / rate, 0.0005);

        for (std::size_t k = 0; k < records.size(); ++k)
        {
            ASSERT_EQ (records[k].voiced, expected[k].voiced) << "frame " << k;
            ASSERT_EQ (records[k].detectedHz, expected[k].detectedHz) << "frame " << k;
            ASSERT_EQ (records[k].targetNote, expected[k].targetNote) << "frame " << k;

            // A live frame is timed at the newest input it saw, a studio one
            // at the middle of its window.
            if (config.isCausal() && k > 0)
            {
                ASSERT_DOUBLE_EQ (records[k].timeSeconds, (double) expected[k].position / rate) << "frame " << k;
            }

            // The output, here the input itself, read with the same framing.
            ASSERT_EQ (records[k].outputVoiced, expected[k].voiced) << "frame " << k;
        }
    }
}
} // namespace korvane::test
