// What a long session and a hostile host can throw at the block routine:
// automation on every block for ten minutes, and samples no recording holds.

#include "ProcessorTestSupport.h"

#include <limits>
#include <random>

namespace
{
using namespace korvane;
using namespace korvane::test;

// Keeps one seeded Mersenne Twister for both the parameter moves and the block lengths, so a given
// seed replays the same session. Because both methods draw from the same generator, changing the
// order in which they are called changes the whole sequence.
struct Automation
{
    std::mt19937 random;

    explicit Automation (unsigned seed) : random (seed) {}

    /** Moves every parameter to a random value, the way a host's automation would. */
    void moveAll (KorvaneProcessor& processor)
    {
        // Normalised values in [0, 1), the range setValueNotifyingHost takes, so every parameter
        // can land anywhere in its own range.
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (const auto* id : ParameterIds::all)
            processor.valueTreeState.getParameter (id)->setValueNotifyingHost (unit (random));
    }

    // Lengths run from 1 to 1024 inclusive, which is never more than the 1024 samples the
    // processor is prepared for and the buffer holds.
    int blockSize() { return std::uniform_int_distribution<int> (1, 1024) (random); }
};
} // namespace

TEST (Hardening, TenMinutesOfAutomationStayFiniteAndRampTheGain)
{
    constexpr double fs = 48000.0;
    constexpr auto seed = 20261215u;
    // The seed is printed with any failure, so a failing session can be run again exactly.
    SCOPED_TRACE (testing::Message() << "seed " << seed);

    KorvaneProcessor processor;
    processor.prepareToPlay (fs, 1024);
    Automation automation (seed);

    juce::AudioBuffer<float> buffer (1, 1024);
    juce::MidiBuffer midi;

    // A constant input carries no pitch, so the output is exactly the delayed
    // input times the gain ramp: every step between samples must stay within
    // what an 8 ms ramp across the whole gain range allows.
    constexpr double dc = 0.5;
    // With a 0.5 input, the gain swing is 0.5 × (3.981 − 0.251) ≈ 1.865, from +12 dB to −12 dB.
    // Spread over floor(384.0) = 384 samples, this allows at most about 0.00486 per sample.
    const auto widestStep = dc * (std::pow (10.0, 12.0 / 20.0) - std::pow (10.0, -12.0 / 20.0)) / std::floor (0.008 * fs);
    // Before the latency has passed the output is zero, and at that index it jumps to the delayed
    // DC. That jump is not a gain step, so the check below starts after it.
    const auto latency = (std::int64_t) processor.getLatencySamples();

    // Then a sung-like tone whose pitch and level move, for the rest of the ten minutes.
    const auto total = (std::int64_t) (600.0 * fs);
    // The first fifth is DC: 5,760,000 of the 28,800,000 samples, or 120 s of the 600 s.
    const auto dcPart = total / 5;
    std::int64_t position = 0;
    // previous survives across blocks, so the step over each block boundary is measured too.
    double previous = 0.0, largestStep = 0.0, largestMagnitude = 0.0;
    double phase = 0.0;
    bool allFinite = true;

    while (position < total)
    {
        automation.moveAll (processor);
        // The final block is shortened so the loop stops exactly at total.
        const auto n = (int) std::min<std::int64_t> (automation.blockSize(), total - position);
        auto* samples = buffer.getWritePointer (0);

        for (int i = 0; i < n; ++i)
        {
            const auto t = (double) (position + i) / fs;

            if (position + i < dcPart)
            {
                samples[i] = (float) dc;
            }
            else
            {
                // The phase is accumulated rather than computed from t, so the waveform stays
                // continuous while the frequency sweeps between 60 and 300 Hz.
                phase += twoPi * (180.0 + 120.0 * std::sin (0.7 * t)) / fs;
                // The level swings between 0.05 and 0.55 and multiplies a fundamental plus a 0.3
                // second harmonic.
                samples[i] = (float) ((0.3 + 0.25 * std::sin (0.13 * t)) * (std::sin (phase) + 0.3 * std::sin (2.0 * phase)));
            }
        }

        // This buffer wraps the same channel memory with only n samples. The processor therefore
        // sees the random length, and its output overwrites samples, which are read back below.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 1, n);
        processor.processBlock (block, midi);

        for (int i = 0; i < n; ++i)
        {
            const auto y = (double) samples[i];
            const auto index = position + i;
            allFinite = allFinite && std::isfinite (y);
            largestMagnitude = std::max (largestMagnitude, std::abs (y));

            // Steps are checked only where the input is DC, since only there is the output exactly
            // the input times the ramp.
            if (index > latency && index < dcPart)
                largestStep = std::max (largestStep, std::abs (y - previous));

            previous = y;
        }

        position += n;
    }

    EXPECT_TRUE (allFinite);
    // A loose bound on the level, enough to catch runaway gain.
    EXPECT_LE (largestMagnitude, 16.0);
    EXPECT_GT (largestStep, 0.0) << "the gain did move";
    EXPECT_LE (largestStep, widestStep + 1e-6);
}

TEST (Hardening, HostileSamplesComeOutBoundedAndTheEngineRecovers)
{
    constexpr double fs = 48000.0;
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto denormal = std::numeric_limits<double>::denorm_min() * 1000.0;

    struct Hostile { const char* label; std::function<double (int)> sample; };
    const Hostile cases[] {
        { "NaN", [=] (int) { return nan; } },
        { "infinities", [=] (int i) { return i % 2 ? inf : -inf; } },
        { "+-1e30", [] (int i) { return i % 3 ? 1e30 : -1e30; } },
        { "denormals", [=] (int i) { return i % 2 ? denormal : -denormal; } },
        { "full-scale square", [] (int i) { return (i / 60) % 2 ? 1.0 : -1.0; } },
        { "DC", [] (int) { return 0.999; } },
    };

    // Each of the 6 inputs runs in both precisions and with and without host bypass, 24 runs in
    // all. Each run gets a fresh processor, so no state carries from one run to the next.
    for (const auto precision : { juce::AudioProcessor::singlePrecision, juce::AudioProcessor::doublePrecision })
    {
        for (const auto& c : cases)
        {
            for (const auto bypassedByHost : { false, true })
            {
                SCOPED_TRACE (testing::Message() << c.label << (precision == juce::AudioProcessor::doublePrecision ? ", double" : ", float")
                                                 << (bypassedByHost ? ", host bypass" : ""));
                KorvaneProcessor processor;
                processor.setProcessingPrecision (precision);
                processor.prepareToPlay (fs, 512);
                setParameter (processor, "speed", 0.0f);
                setParameter (processor, "natural", 0.0f);

                // 512 × 188 = 96,256 samples, a whole number of blocks. The first 24,000 samples
                // (0.5 s) are hostile. Copying the tone from the same index keeps its phase as if
                // it had played all along.
                std::vector<double> signal (512 * 188);
                for (int i = 0; i < 24000; ++i)
                    signal[(std::size_t) i] = c.sample (i);
                const auto tone = sine (225.0, fs, signal.size());
                std::copy (tone.begin() + 24000, tone.end(), signal.begin() + 24000);

                std::vector<double> output (signal.size());
                juce::MidiBuffer midi;

                for (std::size_t start = 0; start < signal.size(); start += 512)
                {
                    // One generic lambda serves both buffer types. SampleType converts the signal
                    // to float or double before the block is processed.
                    const auto run = [&] (auto& buffer)
                    {
                        for (int i = 0; i < 512; ++i)
                            buffer.setSample (0, i, (typename std::decay_t<decltype (buffer)>::SampleType) signal[start + (std::size_t) i]);
                        if (bypassedByHost)
                            processor.processBlockBypassed (buffer, midi);
                        else
                            processor.processBlock (buffer, midi);
                        for (int i = 0; i < 512; ++i)
                            output[start + (std::size_t) i] = (double) buffer.getSample (0, i);
                    };

                    if (precision == juce::AudioProcessor::doublePrecision)
                    {
                        juce::AudioBuffer<double> buffer (1, 512);
                        run (buffer);
                    }
                    else
                    {
                        juce::AudioBuffer<float> buffer (1, 512);
                        run (buffer);
                    }
                }

                for (const auto y : output)
                {
                    // ASSERT ends this run at the first bad sample rather than flooding the log
                    // with thousands of failures.
                    ASSERT_TRUE (std::isfinite (y));
                    ASSERT_LE (std::abs (y), 16.0);
                }

                // Clean input after the hostile part is processed normally.
                const auto expectedHz = bypassedByHost ? 225.0 : 220.0;
                EXPECT_NEAR (measureFrequency (output, fs, 60000, 96000), expectedHz, 0.5);
            }
        }
    }
}
