// korvane-render --live: a take through Korvane Live, sample for sample as
// the Live plug-in plays it, time-aligned with the input like every render.
#include "RenderTestSupport.h"

#include <PluginParameters.h>
#include <plugin/KorvaneProcessor.h>

#include <CorrectionEngine.h>

#include <limits>

namespace korvane::test
{
TEST (RenderLive, ATakeComesOutAsTheLivePluginPlaysIt)
{
    TemporaryFolder temp;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    const auto input = fadedSine (225.0, rate, 2.0, 0.5);
    ASSERT_TRUE (writeAudio (temp.file ("in.wav"), { input }, rate, 32));

    const auto run = runRenderer ({ "--live", "--speed", "0", "--float", "--block", juce::String (blockSize),
                                    temp.path ("in.wav"), temp.path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto rendered = readAudio (temp.file ("out.wav"));
    ASSERT_TRUE (rendered.has_value());
    ASSERT_EQ (rendered->length(), input.size()) << "time-aligned, the same length";

    // The Live processor as a host runs it, in blocks of the same size, with
    // silence after the input to flush its latency.
    KorvaneProcessor live (korvaneLiveProduct);
    juce::String error;
    ASSERT_TRUE (render::applySettings (live, { { "speed", 0.0 } }, error)) << error;
    live.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    live.prepareToPlay (rate, blockSize);
    const auto latency = (std::size_t) live.getLatencySamples();
    EXPECT_LE (latency, 144u) << "at most 3 ms";

    std::vector<double> played (input.begin(), input.end());
    played.resize ((played.size() + latency + blockSize) / blockSize * blockSize, 0.0);
    juce::MidiBuffer midi;

    for (std::size_t start = 0; start < played.size(); start += blockSize)
    {
        double* channels[] { played.data() + start };
        juce::AudioBuffer<double> block (channels, 1, blockSize);
        live.processBlock (block, midi);
    }

    std::size_t differences = 0;
    for (std::size_t i = 0; i < input.size(); ++i)
        differences += std::abs ((double) rendered->channels[0][i] - (double) (float) played[i + latency]) > 1.0e-7 ? 1u : 0u;

    EXPECT_EQ (differences, 0u) << "the render is the Live plug-in's output, latency removed";
    EXPECT_NEAR (measureFrequency (rendered->channels[0], rate, (std::size_t) (0.1 * rate), input.size()), 220.0, 0.5)
        << "corrected from 0.1 s on";
}
} // namespace korvane::test

namespace korvane::test
{
TEST (RenderLive, TheReportHoldsTheLiveEnginesFrames)
{
    // The report of a Live render describes that render: the frames of a
    // Live engine over the input, every few milliseconds, each timed at the
    // newest input it saw; not Korvane's, 10.7 ms apart and half a window late.
    TemporaryFolder temp;
    constexpr double rate = 48000.0;
    const auto input = fadedSine (225.0, rate, 1.0, 0.5);
    ASSERT_TRUE (writeAudio (temp.file ("in.wav"), { input }, rate, 32));

    const auto run = runRenderer ({ "--live", "--speed", "0", "--report", temp.path ("report.json"),
                                    temp.path ("in.wav"), temp.path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    std::string error;
    const auto report = parseJsonStrictly (temp.file ("report.json"), error);
    ASSERT_TRUE (report.has_value()) << error;
    const auto& frames = (*report)["frames"];

    EngineParams params;
    params.speedMs = 0.0f;
    CorrectionEngine engine (EngineConfig::live());
    engine.setParameters (params);
    engine.prepare (rate);
    std::vector<AnalysisFrame> expected;

    for (const auto x : input)
    {
        auto y = (double) x;
        if (engine.processSample (y))
            expected.push_back (engine.frameAt (std::numeric_limits<std::int64_t>::max()));
    }

    ASSERT_EQ (frames.size(), expected.size());
    for (std::size_t k = 1; k < expected.size(); ++k)
    {
        ASSERT_NEAR ((double) frames[k]["time"], (double) expected[k].position / rate, 1.0e-4) << "frame " << k;
        ASSERT_EQ (frames[k]["voiced"] == true, expected[k].voiced) << "frame " << k;
        if (expected[k].voiced)
        {
            ASSERT_NEAR ((double) frames[k]["detectedHz"], expected[k].detectedHz, 0.006) << "frame " << k;
        }
    }
}
} // namespace korvane::test
