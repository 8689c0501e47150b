/*
 * End-to-end tests of CorrectionEngine through the test helpers. A detuned tone must come out at
 * the nearest permitted pitch and level. Every path that does not correct must give the input
 * delayed by 7680 samples (0.16 s at 48 kHz), clamped and scaled by the output gain. Mix and gain
 * move toward targets set apart from setParameters, so a runtime change must push both. Splitting
 * the stream into blocks of any size, zero included, must give bit-identical output and frames.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace korvane;

TEST (Output, DetunedToneComesOutInTuneAtTheSameLevel)
{
    struct Case { double fs; double inHz; double outHz; int key; int scale; };
    // 225 Hz is about note 57.39, so chromatic gives 220 Hz. 270 Hz is about note 60.55, nearer C
    // sharp, but C major only allows C at 261.63 Hz.
    const Case cases[] {
        { 48000, 225.0, 220.0, 0, 0 },
        { 44100, 225.0, 220.0, 0, 0 },
        { 96000, 225.0, 220.0, 0, 0 },
        { 48000, 270.0, 261.6256, 0, 1 },   // nearer C sharp, but C major takes C
        { 8000, 225.0, 220.0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inHz << " Hz at " << c.fs);
        auto params = test::hardTuning();
        params.keyIndex = c.key;
        params.scaleIndex = c.scale;
        auto engine = test::makeEngine (c.fs, params);

        const auto length = (std::size_t) (1.2 * c.fs);
        const auto input = test::sine (c.inHz, c.fs, length);
        const auto output = test::process (engine, input);

        // Measurement skips the first 0.3 s, leaving out the latency and settling.
        const auto settled = (std::size_t) (0.3 * c.fs);
        EXPECT_NEAR (test::measureFrequency (output, c.fs, settled, length), c.outHz, 0.5);

        // Output-to-input RMS ratio in decibels over the settled span; correction must keep the
        // level within 1 dB.
        const auto levelDb = 20.0 * std::log10 (test::rms (output, settled, length) / test::rms (input, settled, length));
        EXPECT_NEAR (levelDb, 0.0, 1.0);

        for (auto v : output)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (Output, CorrectionStartsAtTheLatency)
{
    auto engine = test::makeEngine (48000.0, test::hardTuning());
    const auto input = test::sine (225.0, 48000.0, 24000);
    const auto output = test::process (engine, input);

    // Silent during the latency, then already corrected from about 0.16 s. The
    // first grain is placed at the latency but cut around the waveform peak, so
    // it may reach up to one period (213 samples at 225 Hz) earlier.
    for (std::size_t i = 0; i < 7680 - 214; ++i)
        ASSERT_EQ (output[i], 0.0) << i;
    EXPECT_NEAR (test::measureFrequency (output, 48000.0, 8200, 24000), 220.0, 0.5);
}

TEST (Output, SilenceStaysExactlyZero)
{
    // Zero input must stay exactly zero with default and hard-tuning parameters, even at +12 dB
    // output gain.
    for (const auto& params : { EngineParams {}, test::hardTuning() })
    {
        auto p = params;
        p.outputDb = 12.0f;
        auto engine = test::makeEngine (48000.0, p);
        for (auto v : test::process (engine, std::vector<double> (48000, 0.0)))
            ASSERT_EQ (v, 0.0);
    }
}

namespace
{
void expectDelayedTimesGain (const std::vector<double>& input, const std::vector<double>& output, int delay, double gain, std::size_t from)
{
    for (auto i = from; i < output.size(); ++i)
    {
        // Zero until the delay fills, then the clamped input from delay samples earlier times the
        // gain, compared exactly, so any rounding difference fails.
        const auto expected = i >= (std::size_t) delay ? std::clamp (input[i - (std::size_t) delay], -16.0, 16.0) * gain : 0.0;
        ASSERT_EQ (output[i], expected) << "sample " << i;
    }
}
} // namespace

TEST (Output, UnvoicedInputIsTheDelayedInputTimesTheGain)
{
    struct Case { const char* label; std::vector<double> input; float outputDb; };
    const Case cases[] {
        { "white noise", test::noise (48000, 0.5), -6.0f },
        { "tone below the level gate", test::sine (220.0, 48000.0, 48000, 1.0e-4), 6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto params = test::hardTuning();
        params.outputDb = c.outputDb;
        auto engine = test::makeEngine (48000.0, params);
        const auto output = test::process (engine, c.input);
        // Noise has no pitch and the 1e-4 tone is below the level gate, so both stay uncorrected;
        // -6 dB is a gain of about 0.501.
        expectDelayedTimesGain (c.input, output, 7680, std::pow (10.0, c.outputDb / 20.0), 0);
    }
}

TEST (Output, BypassAndZeroAmountGiveTheDelayedDrySignal)
{
    struct Case { const char* label; bool bypassed; float amount; float outputDb; double gain; };
    // Bypass gives unity gain despite outputDb 6, while amount 0 still applies the output gain, -3
    // dB or about 0.708.
    const Case cases[] {
        { "bypassed at reset", true, 100.0f, 6.0f, 1.0 },
        { "amount 0", false, 0.0f, -3.0f, std::pow (10.0, -3.0 / 20.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto params = test::hardTuning();
        params.bypassed = c.bypassed;
        params.amount = c.amount;
        params.outputDb = c.outputDb;
        auto engine = test::makeEngine (48000.0, params);

        const auto input = test::harmonicTone (225.0, 48000.0, 48000);
        const auto output = test::process (engine, input);
        expectDelayedTimesGain (input, output, 7680, c.gain, 0);
    }
}

TEST (Output, BypassSwitchedWhileRunningFadesWithinTheRamp)
{
    auto engine = test::makeEngine (48000.0, test::hardTuning());
    const auto input = test::harmonicTone (225.0, 48000.0, 48000);
    std::vector<double> output (input.size());

    const std::size_t switchAt = 20000;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        if (i == switchAt)
        {
            auto params = engine.getParameters();
            params.bypassed = true;
            engine.setParameters (params);
            engine.setMixTarget (CorrectionEngine::mixTargetFor (params));
            engine.setGainTarget (CorrectionEngine::gainTargetFor (params));
        }
        auto x = input[i];
        engine.processSample (x);
        output[i] = x;
    }

    // Treated before the switch, exactly dry 384 samples (8 ms) after it.
    EXPECT_NE (output[switchAt - 1], input[switchAt - 1 - 7680]);
    expectDelayedTimesGain (input, output, 7680, 1.0, switchAt + 384);
}

TEST (Output, HostileSamplesAreSanitised)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> input (20000, 0.0);
    input[10] = 20.0;
    input[11] = -20.0;
    input[12] = nan;
    input[13] = inf;
    input[14] = -inf;
    input[15] = 1e30;
    input[16] = 3.0;

    EngineParams params;
    params.bypassed = true;
    auto engine = test::makeEngine (48000.0, params);
    const auto output = test::process (engine, input);

    // Finite samples past ±16, 1e30 included, are clamped, while NaN and both infinities become 0,
    // each 7680 samples later.
    const double expected[] { 16.0, -16.0, 0.0, 0.0, 0.0, 16.0, 3.0 };
    for (std::size_t k = 0; k < 7; ++k)
        EXPECT_EQ (output[10 + k + 7680], expected[k]) << "input index " << 10 + k;

    // Corrected path: hostile samples inside a voiced tone keep the output finite and bounded, and it recovers.
    auto corrected = test::makeEngine (48000.0, test::hardTuning());
    auto tone = test::sine (225.0, 48000.0, 72000);
    for (std::size_t i = 20000; i < 20100; ++i)
        tone[i] = (i % 3 == 0) ? nan : ((i % 3 == 1) ? 1e30 : -inf);
    const auto out = test::process (corrected, tone);
    for (auto v : out)
    {
        ASSERT_TRUE (std::isfinite (v));
        ASSERT_LE (std::abs (v), 16.0);
    }
    EXPECT_NEAR (test::measureFrequency (out, 48000.0, 56000, 72000), 220.0, 0.5);
}

TEST (Output, BlocksOfAnyLengthMatchSampleBySample)
{
    const std::size_t blockSizes[] { 1, 7, 128, 129, 512, 4096, 0, 33 };

    for (const auto fs : { 8000.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        auto params = test::hardTuning();
        params.speedMs = 15.0f;
        auto bySample = test::makeEngine (fs, params);
        auto byBlock = test::makeEngine (fs, params);

        auto input = test::harmonicTone (203.0, fs, (std::size_t) (0.8 * fs));
        const auto noise = test::noise (input.size(), 0.4);
        // Half to five eighths of the input is noise, so both engines cross an unvoiced stretch
        // and return.
        for (std::size_t i = input.size() / 2; i < 5 * input.size() / 8; ++i)
            input[i] = noise[i];

        // A gain change between two blocks, at the same sample for both engines.
        const auto quieter = CorrectionEngine::gainTargetFor ({ 0.0f, 100.0f, 0.0f, 440.0f, -6.0f });
        std::size_t changeAt = 0;
        // 1+7+128+129+512+4096+0+33+1 = 4907, so the gain change falls on a boundary of the
        // block-wise run.
        for (std::size_t k = 0; k < 9; ++k)
            changeAt += blockSizes[k % 8];

        std::vector<AnalysisFrame> sampleFrames, blockFrames;
        std::vector<double> expected (input.size());
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            if (i == changeAt)
                bySample.setGainTarget (quieter);
            auto x = input[i];
            // A true return marks a sample that completes a frame, collected to compare with the
            // block run's callback.
            if (bySample.processSample (x))
                sampleFrames.push_back (bySample.getCurrentFrame());
            expected[i] = x;
        }

        auto actual = input;
        std::size_t position = 0;
        for (std::size_t k = 0; position < actual.size(); ++k)
        {
            if (position == changeAt)
                byBlock.setGainTarget (quieter);
            // The last block is cut to what remains. A size-0 block leaves position unchanged
            // while k moves to the next size.
            const auto size = std::min (blockSizes[k % 8], actual.size() - position);
            byBlock.processBlock (actual.data() + position, (int) size, [&] (const AnalysisFrame& f) { blockFrames.push_back (f); });
            position += size;
        }

        ASSERT_LT (changeAt, input.size());
        // Frames must match in count, position and correction, and the audio bit for bit.
        ASSERT_EQ (blockFrames.size(), sampleFrames.size());
        for (std::size_t k = 0; k < blockFrames.size(); ++k)
        {
            ASSERT_EQ (blockFrames[k].position, sampleFrames[k].position);
            ASSERT_EQ (blockFrames[k].correctionCents, sampleFrames[k].correctionCents);
        }
        EXPECT_TRUE (actual == expected);
    }
}
