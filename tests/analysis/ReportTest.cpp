// The figures and the JSON text behind the renderer's report.
#include <AnalysisReport.h>
#include <PitchAnalysis.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace korvane::test
{
namespace
{
struct DistanceCase
{
    std::vector<double> distances;
    std::optional<double> median;
    std::optional<double> percentile95;
};

TEST (RenderAnalysis, MedianAndPercentileInterpolateBetweenRanks)
{
    std::vector<double> zeroToHundred;

    for (int i = 100; i >= 0; --i)
        zeroToHundred.push_back (i);

    const DistanceCase cases[] {
        { {}, std::nullopt, std::nullopt },
        { { 7.0 }, 7.0, 7.0 },
        { { 4.0, 1.0, 3.0, 2.0 }, 2.5, 3.85 },
        { zeroToHundred, 50.0, 95.0 },
    };

    for (const auto& c : cases)
    {
        const auto statistics = analysis::summariseDistances (c.distances);
        EXPECT_EQ (statistics.voicedFrames, c.distances.size());
        ASSERT_EQ (statistics.medianCents.has_value(), c.median.has_value());

        if (c.median)
        {
            EXPECT_NEAR (*statistics.medianCents, *c.median, 1e-9) << c.distances.size() << " values";
            EXPECT_NEAR (*statistics.percentile95Cents, *c.percentile95, 1e-9) << c.distances.size() << " values";
        }
    }
}

TEST (RenderAnalysis, DistanceIsToTheNearestNoteTheScalePermits)
{
    struct Case
    {
        double note;
        int key, scale;
        double expectedCents;
    };

    const Case cases[] {
        { 57.389, 0, 0, 38.9 },  // 225 Hz in C chromatic: 38.9 cents above A3
        { 61.5, 0, 1, 50.0 },    // C major has no C#: halfway between C and D
        { 61.2, 0, 1, 80.0 },    // ...so a slightly sharp C# is 80 cents from D
        { 66.0, 2, 4, 100.0 },   // D minor pentatonic: F# lies between F and G
    };

    for (const auto& c : cases)
        EXPECT_NEAR (analysis::centsFromNearestPermittedNote (c.note, c.key, c.scale), c.expectedCents, 1e-6) << c.note;
}

TEST (RenderAnalysis, ReportTextIsValidJsonWhateverTheFileNames)
{
    analysis::RenderDescription description;
    description.inputName = "take \"one\"\\ä\n\x01.wav";
    description.outputName = "out.wav";
    description.sampleRate = 48000.0;
    description.numSamples = 48000;
    description.settings = { { "key", "F#" } };

    analysis::FrameRecord voiced;
    voiced.timeSeconds = 0.5;
    voiced.detectedHz = 225.0f;
    voiced.detectedNote = 57.389f;
    voiced.targetNote = 57.0f;
    voiced.voiced = true;

    const auto json = analysis::formatAnalysisReport (description, { voiced, analysis::FrameRecord {} }, {});
    const auto parsed = nlohmann::json::parse (json);

    EXPECT_EQ (parsed["input"], description.inputName);
    ASSERT_TRUE (parsed["frames"].is_array());
    ASSERT_EQ (parsed["frames"].size(), 2u);
    EXPECT_EQ (parsed["frames"][0]["targetNote"].get<double>(), 57.0);
    EXPECT_TRUE (parsed["frames"][1]["detectedHz"].is_null()) << "an unvoiced frame has no pitch";
    EXPECT_TRUE (parsed["summary"]["before"]["medianCents"].is_null());
}
// Names come from the file system, which takes any bytes but '/' and NUL; the
// report written to a file must still be JSON a strict parser accepts, with
// every byte that is not UTF-8 replaced by U+FFFD and everything else kept.
TEST (RenderAnalysis, ReportFileIsStrictJsonWhateverBytesTheNamesHold)
{
    struct Case
    {
        const char* label;
        std::string name;
        std::string expected; // as the parser gives it back
    };

    const std::string replacement = "\xef\xbf\xbd"; // U+FFFD
    const Case cases[] {
        { "quotes and backslash", "take \"one\"\\.wav", "take \"one\"\\.wav" },
        { "control characters", "a\x01" "b\tc\nd\x1f" "e\x7f.wav", "a\x01" "b\tc\nd\x1f" "e\x7f.wav" },
        { "valid UTF-8 beyond ASCII", "Gesang \xc3\xa4 \xe9\x9f\xb3.wav", "Gesang \xc3\xa4 \xe9\x9f\xb3.wav" },
        { "bytes that are never UTF-8", "take\xff\xfe.wav", "take" + replacement + replacement + ".wav" },
        { "a sequence cut short", "caf\xc3-x.wav", "caf" + replacement + "-x.wav" },
        { "a lone continuation byte", "a\x80" "b.wav", "a" + replacement + "b.wav" },
        { "an over-long encoding", "a\xc0\xaf" "b.wav", "a" + replacement + replacement + "b.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        analysis::RenderDescription description;
        description.inputName = c.name;
        description.outputName = "tuned " + c.name;
        description.sampleRate = 48000.0;
        description.numSamples = 48000;
        description.settings = { { "key", c.name } };

        analysis::KeyFoundDescription key;
        key.explanation = "from " + c.name;
        description.keyFound = key;

        analysis::FrameRecord voiced;
        voiced.timeSeconds = 0.5;
        voiced.detectedHz = 225.0f;
        voiced.targetNote = 57.0f;
        voiced.voiced = true;

        // The renderer writes these bytes to the file unchanged.
        const auto text = analysis::formatAnalysisReport (description, { voiced, analysis::FrameRecord {} }, {});
        std::optional<nlohmann::json> report;

        try
        {
            report = nlohmann::json::parse (text);
        }
        catch (const nlohmann::json::exception& e)
        {
            FAIL() << e.what();
        }

        EXPECT_EQ ((*report)["input"], c.expected);
        EXPECT_EQ ((*report)["output"], "tuned " + c.expected);
        EXPECT_EQ ((*report)["settings"]["key"], c.expected);
        EXPECT_EQ ((*report)["keyFound"]["explanation"], "from " + c.expected);
        ASSERT_EQ ((*report)["frames"].size(), 2u);
        EXPECT_EQ ((*report)["frames"][0]["targetNote"], 57);
        EXPECT_TRUE ((*report)["frames"][1]["detectedHz"].is_null());
    }
}
} // namespace
} // namespace korvane::test
