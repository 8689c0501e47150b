// Both products' built LV2 modules as the simplest host drives them
// (tests/lv2/Lv2Module.h): what the six meter ports show, how long the clip
// port holds, what a reactivation does to the sound, and correction and the
// reported latency at the lowest and highest rates in one process.
#include <tests/support/Measurements.h>
#include <tests/support/Signals.h>

#include <gtest/gtest.h>

#ifdef KORVANE_LV2_MODULE
 #include <tests/lv2/Lv2Module.h>

 #include <algorithm>
 #include <cmath>
 #include <cstdint>
 #include <string>
 #include <vector>

namespace korvane::test
{
namespace
{
/** A 225 Hz tone is 38.9 cents above A3 (220 Hz, note 57), its nearest note in C chromatic. */
constexpr double detunedHz = 225.0;
const double detunedNote = 69.0 + 12.0 * std::log2 (detunedHz / 440.0);

std::vector<float> concatenate (std::vector<float> first, const std::vector<float>& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

std::size_t countNonZero (const std::vector<float>& signal, std::size_t begin, std::size_t end)
{
    return (std::size_t) std::count_if (signal.begin() + (std::ptrdiff_t) begin, signal.begin() + (std::ptrdiff_t) end, [] (float y) { return y != 0.0f; });
}

/** Hard tuning, so the correction is the whole distance to the note. */
void tuneHard (Lv2Instance& plugin)
{
    plugin.parameter ("speed") = 0.0f;
    plugin.parameter ("natural") = 0.0f;
}

enum Meter : std::size_t { detectedFrequency, detectedNote, targetNote, correction, confidence, clip };

class Lv2Plugin : public testing::TestWithParam<Lv2Module>
{
};

INSTANTIATE_TEST_SUITE_P (BothProducts, Lv2Plugin, testing::ValuesIn (bothLv2Modules),
                          [] (const testing::TestParamInfo<Lv2Module>& c) { return std::string (c.param.product); });

TEST_P (Lv2Plugin, MetersShowThePitchOfTheToneAndNothingInSilence)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Lv2Instance plugin (rate, 512, false, GetParam());
        tuneHard (plugin);
        plugin.activate();

        plugin.process (sine<float> (detunedHz, rate, samplesIn (1.5, rate)), 512);

        const struct { Meter meter; const char* symbol; double expected; double tolerance; } onTone[] {
            { detectedFrequency, "detected_frequency", detunedHz, 0.5 },
            { detectedNote, "detected_note", detunedNote, 0.02 },
            { targetNote, "target_note", 57.0, 0.0 },
            { correction, "correction", -100.0 * (detunedNote - 57.0), 1.0 },
            { confidence, "confidence", 0.95, 0.05 },
            { clip, "clip", 0.0, 0.0 },
        };

        for (const auto& c : onTone)
        {
            EXPECT_STREQ (lv2::meterPorts[c.meter].symbol, c.symbol) << "port order";
            EXPECT_NEAR (plugin.meter (c.meter), c.expected, c.tolerance) << c.symbol << " on the tone";
        }

        // Once the tone has left the output (the latency and the analysis window), nothing is pitched.
        plugin.process (std::vector<float> (samplesIn (1.0, rate), 0.0f), 512);

        for (std::size_t k = 0; k < lv2::meterPorts.size(); ++k)
            EXPECT_EQ (plugin.meter (k), 0.0f) << lv2::meterPorts[k].symbol << " in silence";
    }
}

// The clip port reads 1 from the block where an output sample reaches full
// scale until 0.3 s after the last such block, whatever the block length.
TEST_P (Lv2Plugin, ClipPortHoldsForThreeTenthsOfASecondAfterTheLastFullScaleSample)
{
    const struct { double rate; std::uint32_t block; } cases[] { { 48000.0, 64 }, { 48000.0, 1000 }, { 8000.0, 37 }, { 96000.0, 4096 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.block);
        Lv2Instance plugin (c.rate, c.block, false, GetParam());
        tuneHard (plugin);
        plugin.parameter ("output") = 12.0f;   // a 0.5 tone leaves at about 2.0
        plugin.activate();

        const auto loud = sine<float> (detunedHz, c.rate, samplesIn (0.5, c.rate), 0.5);
        const auto signal = concatenate (concatenate (std::vector<float> (samplesIn (0.3, c.rate), 0.0f), loud),
                                         std::vector<float> (samplesIn (1.0, c.rate), 0.0f));

        std::int64_t position = 0, lastClippedBlockEnd = -1;
        std::int64_t firstClearAfterClip = -1;
        auto sawClipBefore = false;
        const auto hold = (std::int64_t) std::ceil (lv2::clipHoldSeconds * c.rate);

        for (std::size_t start = 0; start < signal.size(); start += c.block)
        {
            const auto count = (std::uint32_t) std::min<std::size_t> (c.block, signal.size() - start);
            std::copy_n (signal.begin() + (std::ptrdiff_t) start, count, plugin.input.begin());
            plugin.run (count);
            position += count;

            const auto clippedHere = std::any_of (plugin.output.begin(), plugin.output.begin() + count, [] (float y) { return std::abs (y) >= 1.0f; });
            const auto reading = plugin.meter (clip);

            if (clippedHere)
            {
                EXPECT_EQ (reading, 1.0f) << "in a block that reached full scale, at " << position;
                lastClippedBlockEnd = position;
                firstClearAfterClip = -1;
                continue;
            }

            if (lastClippedBlockEnd < 0)
            {
                sawClipBefore = sawClipBefore || reading != 0.0f;
                continue;
            }

            if (position - lastClippedBlockEnd < hold)
                EXPECT_EQ (reading, 1.0f) << (double) (position - lastClippedBlockEnd) / c.rate << " s after the last clip";
            else
                EXPECT_EQ (reading, 0.0f) << (double) (position - lastClippedBlockEnd) / c.rate << " s after the last clip";

            if (reading == 0.0f && firstClearAfterClip < 0)
                firstClearAfterClip = position - lastClippedBlockEnd;
        }

        EXPECT_FALSE (sawClipBefore) << "the port read 1 before any output sample reached full scale";
        ASSERT_GE (lastClippedBlockEnd, 0) << "the output never reached full scale";
        EXPECT_GE (firstClearAfterClip, hold);
        EXPECT_LT (firstClearAfterClip, hold + (std::int64_t) c.block);
    }
}

// A host deactivates and activates again to start over (a transport jump, a
// rate change): nothing of what came before may be heard or shown after it,
// so the instance then sounds exactly as a fresh one.
TEST_P (Lv2Plugin, ReactivatedInstanceSoundsExactlyAsAFreshOne)
{
    constexpr double rate = 48000.0;
    constexpr std::uint32_t block = 500;

    // Silence first: anything of the earlier tone that leaked out would show there.
    const auto signal = concatenate (std::vector<float> (samplesIn (0.3, rate), 0.0f), sine<float> (detunedHz, rate, samplesIn (1.0, rate)));

    Lv2Instance fresh (rate, block, false, GetParam());
    tuneHard (fresh);
    fresh.activate();
    const auto expected = fresh.process (signal, block);

    Lv2Instance reused (rate, block, false, GetParam());
    tuneHard (reused);
    reused.activate();
    reused.process (harmonicTone<float> (310.0, rate, samplesIn (0.8, rate), 0.8), block);
    ASSERT_GT (reused.meter (detectedFrequency), 300.0f) << "the earlier tone was analysed";
    reused.deactivate();
    reused.activate();

    const auto output = reused.process (signal, block);

    EXPECT_EQ (countNonZero (output, 0, samplesIn (0.3, rate)), 0u) << "the earlier tone leaked out after the reactivation";
    EXPECT_TRUE (output == expected) << "the reactivated instance sounds unlike a fresh one";

    for (std::size_t k = 0; k < lv2::meterPorts.size(); ++k)
        EXPECT_EQ (reused.meter (k), fresh.meter (k)) << lv2::meterPorts[k].symbol;

    EXPECT_NEAR (measureFrequency (output, rate, samplesIn (0.8, rate), output.size()), 220.0, 0.5);
}

// Instances at the lowest and the highest rate, one after the other in one
// process, as a host that changes its rate makes them; each reports its
// product's latency in whole samples.
TEST_P (Lv2Plugin, CorrectsAtTheLowestAndHighestRatesInTurn)
{
    for (const auto rate : { 8000.0, 384000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        Lv2Instance plugin (rate, 1024, false, GetParam());
        tuneHard (plugin);
        plugin.activate();

        const auto length = samplesIn (1.2, rate);
        const auto output = plugin.process (sine<float> (detunedHz, rate, length), 1024);
        EXPECT_NEAR (measureFrequency (output, rate, samplesIn (0.5, rate), length), 220.0, 0.5);
        EXPECT_EQ (plugin.controls[lv2::latencyPort], (float) std::ceil (GetParam().latencySeconds * rate));
    }
}
} // namespace
} // namespace korvane::test
#endif
