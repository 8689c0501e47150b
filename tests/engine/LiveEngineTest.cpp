// The live configuration: at most 3 ms of latency, measured as reported,
// causal, click-free at every block size, and still correcting voices whose
// periods are longer than the latency.
#include "EngineTestSupport.h"

#include <tests/support/PitchTracking.h>
#include <tests/support/VoiceSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace korvane;

namespace
{
constexpr double liveRates[] { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };

std::vector<double> processInBlocks (CorrectionEngine& engine, std::vector<double> signal, const std::vector<std::size_t>& blockSizes,
                                     std::vector<AnalysisFrame>* frames = nullptr)
{
    std::size_t position = 0;

    for (std::size_t k = 0; position < signal.size(); ++k)
    {
        const auto size = std::min (blockSizes[k % blockSizes.size()], signal.size() - position);
        engine.processBlock (signal.data() + position, (int) size, [frames] (const AnalysisFrame& f)
        {
            if (frames != nullptr)
                frames->push_back (f);
        });
        position += size;
    }

    return signal;
}

std::vector<double> processLive (double fs, const EngineParams& params, std::vector<double> signal, std::int32_t* delay = nullptr)
{
    auto engine = test::makeEngine (fs, params, EngineConfig::live());
    if (delay != nullptr)
        *delay = engine.getOutputDelay();
    return processInBlocks (engine, std::move (signal), { 64 });
}

std::size_t firstNonZero (const std::vector<double>& signal)
{
    return (std::size_t) (std::find_if (signal.begin(), signal.end(), [] (double v) { return v != 0.0; }) - signal.begin());
}

/** The frequency of every period of a sine-like signal over [begin, end):
    from one rising zero crossing to the next, each placed by linear
    interpolation; (*starts)[k] is where period k begins. */
std::vector<double> periodFrequencies (const std::vector<double>& signal, double fs, std::size_t begin, std::size_t end,
                                       std::vector<double>* starts = nullptr)
{
    std::vector<double> crossings, frequencies;

    for (auto i = begin + 1; i < std::min (end, signal.size()); ++i)
        if (signal[i - 1] < 0.0 && signal[i] >= 0.0)
            crossings.push_back ((double) (i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]));

    for (std::size_t k = 1; k < crossings.size(); ++k)
    {
        frequencies.push_back (fs / (crossings[k] - crossings[k - 1]));
        if (starts != nullptr)
            starts->push_back (crossings[k - 1]);
    }

    return frequencies;
}

double largestStep (const std::vector<double>& signal, std::size_t begin = 0, std::size_t end = SIZE_MAX)
{
    double largest = 0.0;
    for (auto i = std::max<std::size_t> (begin, 1); i < std::min (end, signal.size()); ++i)
        largest = std::max (largest, std::abs (signal[i] - signal[i - 1]));
    return largest;
}

double levelDb (const std::vector<double>& output, std::size_t outputStart, const std::vector<double>& input, std::size_t inputStart,
                std::size_t length)
{
    return 20.0 * std::log10 (test::rms (output, outputStart, outputStart + length) / test::rms (input, inputStart, inputStart + length));
}

double hzOf (double note) { return 440.0 * std::exp2 ((note - 69.0) / 12.0); }
} // namespace

TEST (LiveEngine, LatencyIsAtMostThreeMillisecondsAndMeasuredAsReported)
{
    // A burst starting with a full-scale-ish sample after silence: its first
    // output sample comes exactly the reported delay later, whether the
    // signal is treated (a voiced tone, hard tuning), bypassed, or unvoiced.
    struct Path { const char* name; bool voiced; bool bypassed; };
    const Path paths[] { { "treated tone", true, false }, { "bypassed tone", true, true }, { "noise", false, false } };

    for (const auto fs : liveRates)
        for (const auto& path : paths)
        {
            SCOPED_TRACE (testing::Message() << path.name << " at " << fs << " Hz");
            auto params = test::hardTuning();
            params.bypassed = path.bypassed;
            const auto burstAt = (std::size_t) (0.1 * fs) + 3;
            std::vector<double> input (burstAt + (std::size_t) (0.2 * fs), 0.0);
            const auto burst = path.voiced ? test::harmonicTone (225.0, fs, input.size() - burstAt) : test::noise (input.size() - burstAt, 0.5);

            for (std::size_t i = 0; i < burst.size(); ++i)
                input[burstAt + i] = path.voiced ? 0.4 * std::cos (test::twoPi * 225.0 * (double) i / fs) + burst[i] : burst[i];

            std::int32_t delay = 0;
            const auto output = processLive (fs, params, input, &delay);

            EXPECT_GT (delay, 0);
            EXPECT_LE (delay, (std::int32_t) std::ceil (0.003 * fs));
            EXPECT_EQ (firstNonZero (output), burstAt + (std::size_t) delay);
            EXPECT_EQ (output[burstAt + (std::size_t) delay], input[burstAt]) << "the burst's first sample, untouched";

            // The same run treats the tone once it is found: 225 Hz comes out at 220 Hz.
            const auto settled = burstAt + (std::size_t) delay + (std::size_t) (0.1 * fs);
            if (path.voiced)
            {
                EXPECT_NEAR (test::measureFrequency (output, fs, settled, output.size()), path.bypassed ? 225.0 : 220.0, 0.5);
            }
        }
}

TEST (LiveEngine, DetunedSinesComeOutInTuneFromFiftyMillisecondsAtTheirLevel)
{
    struct Case { double inHz, outHz; };
    const Case cases[] { { 225.0, 220.0 }, { 447.7, 440.0 } };

    for (const auto fs : liveRates)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.inHz << " Hz at " << fs << " Hz");
            const auto startAt = (std::size_t) (0.05 * fs);
            std::vector<double> input (startAt, 0.0);
            const auto tone = test::sine (c.inHz, fs, (std::size_t) (0.5 * fs));
            input.insert (input.end(), tone.begin(), tone.end());

            std::int32_t delay = 0;
            const auto output = processLive (fs, test::hardTuning(), input, &delay);

            // Every 20 ms from 50 ms after the tone starts (in the output's
            // time) is on the note: the mean frequency of each run of whole
            // periods spanning 20 ms, one run starting at every period.
            const auto from = startAt + (std::size_t) delay + (std::size_t) (0.05 * fs);
            std::vector<double> starts;
            const auto frequencies = periodFrequencies (output, fs, from, output.size(), &starts);
            const auto run = (std::size_t) std::ceil (0.02 * c.outHz);
            ASSERT_GT (frequencies.size(), 5 * run);
            for (std::size_t k = 0; k + run < frequencies.size(); ++k)
                ASSERT_NEAR ((double) run * fs / (starts[k + run] - starts[k]), c.outHz, 0.5) << "from period " << k;

            EXPECT_NEAR (levelDb (output, from, input, from - (std::size_t) delay, output.size() - from), 0.0, 1.0);
        }
}

TEST (LiveEngine, HardTuningReachesTheTargetWithinThirtyMilliseconds)
{
    // How long the start of a note keeps its sung pitch: from the note's
    // first output sample to the first period from which every period is
    // within 5 cents of the target. From silence, and legato from a note
    // three semitones below or above. The detector needs about two periods
    // of the new note, so low notes take longer, and a legato change at
    // 150 Hz up to 33 ms: the note leaves the engine 3 ms after it arrives,
    // its correction follows when the detector has found it. (At 100 Hz it
    // takes 33 to 52 ms.)
    struct Case { double hz; double fromSemitones; bool legato; };
    const Case cases[] { { 150.0, 0.0, false }, { 225.0, 0.0, false }, { 447.7, 0.0, false },
                         { 150.0, -3.0, true }, { 225.0, -3.0, true }, { 447.7, -3.0, true },
                         { 150.0, 3.0, true }, { 225.0, 3.0, true }, { 447.7, 3.0, true } };

    for (const auto fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.hz << " Hz from " << (c.legato ? "a note " : "silence ") << c.fromSemitones << " semitones off, at " << fs << " Hz");
            const auto noteAt = (std::size_t) (0.3 * fs);
            std::vector<double> input ((std::size_t) (0.7 * fs));
            double phase = 0.0;

            for (std::size_t i = 0; i < input.size(); ++i)
            {
                const auto hz = i < noteAt ? c.hz * std::exp2 (c.fromSemitones / 12.0) : c.hz;
                phase += test::twoPi * hz / fs;
                input[i] = i < noteAt && ! c.legato ? 0.0 : 0.5 * std::sin (phase);
            }

            std::int32_t delay = 0;
            const auto output = processLive (fs, test::hardTuning(), input, &delay);
            const auto target = hzOf (std::round (69.0 + 12.0 * std::log2 (c.hz / 440.0)));

            std::vector<double> starts;
            const auto noteOut = noteAt + (std::size_t) delay;
            const auto frequencies = periodFrequencies (output, fs, noteOut, output.size(), &starts);
            auto settledFrom = -1.0;

            for (std::size_t k = 0; k < frequencies.size(); ++k)
            {
                if (std::abs (1200.0 * std::log2 (frequencies[k] / target)) > 5.0)
                    settledFrom = -1.0;
                else if (settledFrom < 0.0)
                    settledFrom = starts[k];
            }

            ASSERT_GE (settledFrom, 0.0) << "never settled on the target";
            const auto seconds = (settledFrom - (double) noteOut) / fs;
            EXPECT_LE (seconds, c.hz < 200.0 && c.legato ? 0.033 : 0.030);
        }
}

TEST (LiveEngine, NoClicksAtAnyRateOrBlockSize)
{
    // A sung line with vibrato, a gap of silence, a bowed line, and sung
    // notes each breaking into a breath of noise (where the newest period
    // jumps from the voice's to the unvoiced one's while grains are due): no
    // output sample steps further than the input's largest step, and each
    // held note keeps the input's level.
    const std::vector<test::SungNote> sung { { 57.3, 0.4 }, { 59.6, 0.4 }, { 64.42, 0.4 }, { 60.35, 0.4 }, { 45.28, 0.4 } };
    const std::vector<test::SungNote> bowed { { 55.3, 0.4 }, { 62.3, 0.4 }, { 50.25, 0.4 } };
    const std::vector<std::vector<std::size_t>> blockings { { 1 }, { 64 }, { 4096 }, { 13, 500, 1, 128, 129, 3000, 7 } };

    for (const auto fs : { 44100.0, 48000.0, 96000.0 })
    {
        test::VoiceOptions voice;
        voice.vibratoCents = 12.0;
        auto input = test::sungVowel (sung, fs, voice);
        const auto gapEnd = input.size() + (std::size_t) (0.15 * fs);
        input.resize (gapEnd, 0.0);
        const auto string = test::bowedString (bowed, fs);
        input.insert (input.end(), string.begin(), string.end());

        const auto fade = (std::size_t) (0.004 * fs);
        const auto faded = [fade] (std::vector<double> v)
        {
            for (std::size_t i = 0; i < fade; ++i)
            {
                v[i] *= (double) i / (double) fade;
                v[v.size() - 1 - i] *= (double) i / (double) fade;
            }
            return v;
        };

        for (const auto note : { 64.42, 57.3, 69.3, 52.4 })
        {
            const auto vowel = faded (test::sungVowel ({ { note, 0.3 } }, fs, voice));
            input.insert (input.end(), vowel.begin(), vowel.end());
            const auto breath = faded (test::noise ((std::size_t) (0.08 * fs), 0.05, (std::uint32_t) note));
            const auto start = input.size() - fade;   // overlapping the vowel's fade-out
            input.resize (start + breath.size(), 0.0);
            for (std::size_t i = 0; i < breath.size(); ++i)
                input[start + i] += breath[i];
        }

        input.resize (input.size() + (std::size_t) (0.05 * fs), 0.0);
        const auto inputStep = largestStep (input);

        // Held notes: from 0.1 s after each note starts to its end.
        std::vector<std::size_t> noteStarts = test::noteStarts (sung, fs);
        for (const auto start : test::noteStarts (bowed, fs))
            noteStarts.push_back (gapEnd + start);

        for (const auto& blocking : blockings)
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, blocks of " << blocking.front() << (blocking.size() > 1 ? " and others" : ""));
            auto engine = test::makeEngine (fs, test::hardTuning(), EngineConfig::live());
            const auto output = processInBlocks (engine, input, blocking);
            const auto delay = (std::size_t) engine.getOutputDelay();

            EXPECT_LE (largestStep (output), inputStep);

            for (const auto start : noteStarts)
            {
                const auto from = start + (std::size_t) (0.1 * fs);
                const auto length = (std::size_t) (0.3 * fs);
                EXPECT_NEAR (levelDb (output, from + delay, input, from, length), 0.0, 1.0) << "note at " << (double) start / fs << " s";
            }
        }
    }
}

TEST (LiveEngine, BlocksOfAnyLengthMatchSampleBySample)
{
    // A grain that read input not yet arrived would read the ring's stale
    // contents sample by sample and the fresh input in a block: the two
    // would differ. Low voices (grains cut periods early) and a rate with
    // several analyses per run included.
    const std::vector<std::size_t> blockSizes { 1, 7, 128, 129, 512, 4096, 33 };

    for (const auto fs : { 8000.0, 48000.0, 96000.0 })
        for (const auto hz : { 61.0, 203.0 })
        {
            SCOPED_TRACE (testing::Message() << hz << " Hz at " << fs << " Hz");
            auto params = test::hardTuning();
            params.speedMs = 15.0f;
            auto input = test::sungVowel ({ { 69.0 + 12.0 * std::log2 (hz / 440.0), 0.8 } }, fs);
            const auto noise = test::noise (input.size(), 0.4);
            for (std::size_t i = input.size() / 2; i < 5 * input.size() / 8; ++i)
                input[i] = noise[i];

            auto bySample = test::makeEngine (fs, params, EngineConfig::live());
            auto byBlock = test::makeEngine (fs, params, EngineConfig::live());
            std::vector<AnalysisFrame> sampleFrames, blockFrames;
            const auto expected = processInBlocks (bySample, input, { 1 }, &sampleFrames);
            const auto actual = processInBlocks (byBlock, input, blockSizes, &blockFrames);

            ASSERT_EQ (blockFrames.size(), sampleFrames.size());
            for (std::size_t k = 0; k < blockFrames.size(); ++k)
            {
                ASSERT_EQ (blockFrames[k].position, sampleFrames[k].position);
                ASSERT_EQ (blockFrames[k].correctionCents, sampleFrames[k].correctionCents);
            }
            EXPECT_TRUE (actual == expected);
            EXPECT_NE (actual, input) << "the voice went through untreated";
        }
}

TEST (LiveEngine, NeverReadsInputThatHasNotArrived)
{
    // After every sample the ring's slots of the samples still to come are
    // overwritten with a huge value: an engine that read any of them (an
    // epoch search or a grain reaching past the newest input) would give a
    // different output from one left alone.
    struct Case { const char* name; double hz; std::int32_t range; };
    const Case cases[] { { "low voice", 58.0, 0 }, { "voice", 131.0, 0 }, { "high voice", 523.0, 3 }, { "mid voice", 196.0, 2 },
                         { "voice whose period is the latency", 333.0, 0 } };

    for (const auto fs : { 8000.0, 44100.0, 48000.0, 384000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << fs << " Hz");
            auto params = test::hardTuning();
            params.rangeIndex = c.range;
            test::VoiceOptions voice;
            voice.vibratoCents = 30.0;
            const auto input = test::sungVowel ({ { 69.0 + 12.0 * std::log2 (c.hz / 440.0), 0.4 }, { 69.5 + 12.0 * std::log2 (c.hz / 440.0), 0.4 } }, fs, voice);

            auto clean = test::makeEngine (fs, params, EngineConfig::live());
            auto poisoned = test::makeEngine (fs, params, EngineConfig::live());
            std::size_t differing = 0;
            // A quarter of the ring at most: its older part is history still read.
            const auto ahead = (int) std::min<std::int64_t> (2048, CorrectionEngineProbe::ringSize (poisoned) / 4);

            for (const auto x : input)
            {
                auto a = x, b = x;
                clean.processSample (a);
                poisoned.processSample (b);
                CorrectionEngineProbe::poisonFuture (poisoned, ahead, 1.0e6);
                differing += a != b ? 1 : 0;
            }

            EXPECT_EQ (differing, 0u);
        }
}

TEST (LiveEngine, VoicesBelowOneHundredHertzComeOutCorrectedAndContinuous)
{
    // Periods of 12 to 17 ms, longer than the latency: each grain is cut
    // whole periods earlier. In C major 60 Hz goes to B1 and 80 Hz to E2.
    struct Case { double hz; double targetNote; };
    const Case cases[] { { 60.0, 35.0 }, { 80.0, 40.0 } };

    for (const auto fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
            for (const std::int32_t range : { 0, 1 })
            {
                SCOPED_TRACE (testing::Message() << c.hz << " Hz in range " << range << " at " << fs << " Hz");
                auto params = test::hardTuning();
                params.scaleIndex = 1;
                params.rangeIndex = range;
                auto input = test::sungVowel ({ { 69.0 + 12.0 * std::log2 (c.hz / 440.0), 1.0 } }, fs);
                input.resize (input.size() + (std::size_t) (0.05 * fs), 0.0);

                std::int32_t delay = 0;
                const auto output = processLive (fs, params, input, &delay);
                const auto target = hzOf (c.targetNote);
                const auto window = (std::size_t) (0.04 * fs);
                std::vector<double> errors;

                for (auto t = (std::size_t) (0.15 * fs); t + window + (std::size_t) (0.05 * fs) < (std::size_t) fs; t += (std::size_t) (0.01 * fs))
                    errors.push_back (std::abs (1200.0 * std::log2 (test::autocorrelationPitch (output, fs, t + (std::size_t) delay, window, target) / target)));

                EXPECT_LE (test::percentile (errors, 0.95), 3.0);
                EXPECT_LE (largestStep (output), largestStep (input));

                // Continuous: every period's level within 3 dB of the input's.
                const auto period = (std::size_t) (fs / c.hz);
                for (auto t = (std::size_t) (0.15 * fs); t + period < (std::size_t) (0.95 * fs); t += period)
                    ASSERT_NEAR (levelDb (output, t + (std::size_t) delay, input, t, period), 0.0, 3.0) << "at " << (double) t / fs << " s";
            }
}

TEST (LiveEngine, BypassAndUnvoicedPassagesAreTheDelayedInput)
{
    // Sample-aligned with the corrected passages: the dry path is the input
    // delayed by the same latency, times the gain.
    for (const auto fs : { 8000.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        const auto n = (std::size_t) (0.6 * fs);
        struct Case { const char* name; std::vector<double> input; bool bypassed; float outputDb; std::size_t from; };
        auto voicedThenNoise = test::harmonicTone (225.0, fs, n);
        const auto noise = test::noise (n, 0.3);
        for (auto i = n / 2; i < n; ++i)
            voicedThenNoise[i] = noise[i];

        const Case cases[] {
            { "noise", test::noise (n, 0.5), false, -6.0f, 0 },
            { "bypassed tone", test::harmonicTone (225.0, fs, n), true, 0.0f, 0 },
            { "noise after a corrected tone", voicedThenNoise, false, 3.0f, n / 2 + (std::size_t) (0.1 * fs) },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto params = test::hardTuning();
            params.bypassed = c.bypassed;
            params.outputDb = c.outputDb;
            std::int32_t delay = 0;
            const auto output = processLive (fs, params, c.input, &delay);
            const auto gain = CorrectionEngine::gainTargetFor (params);

            for (auto i = c.from; i < output.size(); ++i)
                ASSERT_EQ (output[i], i >= (std::size_t) delay ? c.input[i - (std::size_t) delay] * gain : 0.0) << "sample " << i;

            if (c.from > 0)
            {
                EXPECT_NE (output[n / 2 - 1], c.input[n / 2 - 1 - (std::size_t) delay] * gain) << "the tone was corrected";
            }
        }
    }
}

TEST (LiveEngine, PreparedAgainAtAnotherRateStillCorrects)
{
    // Hosts prepare again at a new rate: everything sized for the old one
    // must follow, both ways.
    auto engine = test::makeEngine (8000.0, test::hardTuning(), EngineConfig::live());

    for (const auto fs : { 384000.0, 8000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        engine.prepare (fs);
        EXPECT_EQ (engine.getOutputDelay(), (std::int32_t) std::ceil (0.003 * fs));
        const auto output = processInBlocks (engine, test::sine (225.0, fs, (std::size_t) (0.4 * fs)), { 64 });
        EXPECT_NEAR (test::measureFrequency (output, fs, (std::size_t) (0.1 * fs), output.size()), 220.0, 0.5);
    }
}

TEST (LiveEngine, PreparedValuesAtEveryRate)
{
    // The latency, and analyses a few milliseconds apart whose window is
    // two periods of the widest range's lowest frequency.
    for (const auto fs : liveRates)
    {
        SCOPED_TRACE (fs);
        auto engine = test::makeEngine (fs, {}, EngineConfig::live());
        const auto& detector = CorrectionEngineProbe::detector (engine);
        const auto hopSeconds = CorrectionEngineProbe::detectorHop (engine) / detector.decimatedRate;

        EXPECT_EQ (engine.getOutputDelay(), (std::int32_t) std::ceil (0.003 * fs));
        EXPECT_TRUE (detector.isCausal());
        EXPECT_GE (hopSeconds, 0.002);
        EXPECT_LE (hopSeconds, 0.003);
        const auto limits = LagLimits::causal (detector.decimatedRate, 0, CorrectionEngineProbe::detectorHop (engine));
        EXPECT_GE (limits.windowLength, 2 * (limits.maxLag - 1));
        EXPECT_LT (limits.windowLength, 2 * (limits.maxLag - 1) + CorrectionEngineProbe::detectorHop (engine));
        EXPECT_LE (CorrectionEngineProbe::ringSize (engine), CorrectionEngineProbe::ringSize (test::makeEngine (fs)));
    }
}

namespace
{
/** A voice-like tone whose partials all lie below 1.2 kHz, faded in over 5 ms. */
std::vector<double> bandLimitedTone (double hz, double fs, std::size_t length, double startPhase)
{
    std::vector<double> out (length);
    const auto fade = 0.005 * fs;

    for (std::size_t i = 0; i < length; ++i)
    {
        const auto phase = test::twoPi * (hz * (double) i / fs + startPhase);
        double y = 0.0;
        for (int k = 1; k * hz <= 1200.0; ++k)
            y += 0.3 / k * std::sin (k * phase + 0.7 * k);
        out[i] = y * std::min (1.0, (double) i / fade);
    }

    return out;
}

/** The largest energy above 3 kHz in any 1 ms window of [begin, end), in dB
    relative to the signal's mean square there: a grain that starts with
    its window already open shows as a burst of such energy, even where its
    largest sample step is no larger than the tone's own. */
double highBandPeakDb (const std::vector<double>& signal, double fs, std::size_t begin, std::size_t end)
{
    // Four high-pass biquads at 3 kHz (the sections of an eighth-order Butterworth).
    const auto w = test::twoPi * 3000.0 / fs;
    std::vector<double> high (signal);

    for (const auto q : { 0.5098, 0.6013, 0.9000, 2.5629 })
    {
        const auto alpha = std::sin (w) / (2.0 * q), cosW = std::cos (w), a0 = 1.0 + alpha;
        const auto b0 = (1.0 + cosW) / 2.0 / a0, b1 = -(1.0 + cosW) / a0, b2 = b0, a1 = -2.0 * cosW / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        for (auto& v : high)
        {
            const auto y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }

    const auto window = (std::size_t) (0.001 * fs);
    const auto level = test::rms (signal, begin, end);
    double peak = 0.0;

    for (auto t = begin; t + window <= end; t += window / 4)
        peak = std::max (peak, test::rms (high, t, t + window));

    return 20.0 * std::log10 (peak / level + 1e-12);
}
} // namespace

TEST (LiveEngine, LowNotesStartWithoutAClickAfterSilenceOrNoise)
{
    // A low voice's first grains after silence or a breath, at several points
    // of its period against the analyses: the treated note holds next to no
    // energy above its partials, in any millisecond of it.
    for (const auto fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto hz : { 55.0, 62.0, 70.0, 82.0, 100.0, 110.0 })
            for (const bool afterNoise : { false, true })
                for (const auto startPhase : { 0.0, 0.3, 0.55, 0.8 })
                {
                    SCOPED_TRACE (testing::Message() << hz << " Hz after " << (afterNoise ? "noise" : "silence") << ", start phase "
                                                     << startPhase << ", at " << fs << " Hz");
                    const auto noteAt = (std::size_t) ((0.2 + startPhase / hz) * fs);
                    std::vector<double> input (noteAt, 0.0);
                    if (afterNoise)
                    {
                        // A breath: low-passed noise fading out as the note fades in.
                        const auto breath = test::noise (noteAt, 0.1, (std::uint32_t) (hz * 10.0 + startPhase * 4.0));
                        double smoothed = 0.0;
                        for (std::size_t i = 0; i < noteAt; ++i)
                        {
                            smoothed += 0.2 * (breath[i] - smoothed);
                            input[i] = smoothed * std::min (1.0, (double) (noteAt - i) / (0.005 * fs));
                        }
                    }
                    const auto tone = bandLimitedTone (hz, fs, (std::size_t) (0.3 * fs), startPhase);
                    input.insert (input.end(), tone.begin(), tone.end());
                    input.resize (input.size() + (std::size_t) (0.05 * fs), 0.0);

                    std::int32_t delay = 0;
                    const auto output = processLive (fs, test::hardTuning(), input, &delay);
                    const auto from = noteAt + (std::size_t) (0.01 * fs);
                    const auto to = noteAt + (std::size_t) (0.29 * fs);

                    // The input holds nothing there (its partials end at 1.2 kHz); the
                    // grains' own joins stay below -50 dB, a grain that jumps in 20 to
                    // 35 dB below the note.
                    ASSERT_LT (highBandPeakDb (input, fs, from, to), -70.0);
                    EXPECT_LT (highBandPeakDb (output, fs, from + (std::size_t) delay, to + (std::size_t) delay), -45.0);
                }
}

namespace
{
/** A sung line in syllables: each note swells in over 15 ms and falls
    9 dB over the last 50 ms before the next, as words do, the voice
    sounding throughout. */
std::vector<double> inSyllables (std::vector<double> line, const std::vector<test::SungNote>& notes, double fs)
{
    const auto starts = test::noteStarts (notes, fs);

    for (std::size_t n = 0; n < notes.size(); ++n)
    {
        const auto length = (std::size_t) (notes[n].seconds * fs);
        for (std::size_t i = 0; i < length && starts[n] + i < line.size(); ++i)
        {
            const auto t = (double) i / fs, left = notes[n].seconds - t;
            const auto swell = std::min (1.0, t / 0.015), fall = std::min (1.0, left / 0.05);
            line[starts[n] + i] *= 0.35 + 0.65 * std::min (swell, fall);
        }
    }

    return line;
}

/** What a listener hears as the voice's delay: the lag, up to 40 ms, at
    which the output's envelope (RMS over 10 ms) best matches the input's
    over [from, to), refined by a parabola, in seconds. */
double envelopeDelay (const std::vector<double>& input, const std::vector<double>& output, double fs, std::size_t from, std::size_t to)
{
    const auto envelope = [fs] (const std::vector<double>& x)
    {
        const auto window = (std::size_t) (0.01 * fs);
        std::vector<double> e (x.size(), 0.0);
        double sum = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            sum += x[i] * x[i] - (i >= window ? x[i - window] * x[i - window] : 0.0);
            e[i] = std::sqrt (std::max (sum, 0.0) / (double) window);
        }
        return e;
    };

    const auto in = envelope (input), out = envelope (output);
    const auto stride = std::max<std::size_t> (1, (std::size_t) (fs / 8000.0));
    const auto longest = (std::size_t) (0.04 * fs);
    const auto mean = [&] (const std::vector<double>& e, std::size_t shift)
    {
        double sum = 0.0, count = 0.0;
        for (auto t = from; t < to; t += stride)
            sum += e[t + shift], count += 1.0;
        return sum / count;
    };
    const auto inMean = mean (in, 0);
    std::vector<double> similarity (longest + 1);

    for (std::size_t lag = 0; lag <= longest; ++lag)
    {
        const auto outMean = mean (out, lag);
        double products = 0.0, inEnergy = 0.0, outEnergy = 0.0;
        for (auto t = from; t < to; t += stride)
        {
            const auto a = in[t] - inMean, b = out[t + lag] - outMean;
            products += a * b, inEnergy += a * a, outEnergy += b * b;
        }
        similarity[lag] = products / std::sqrt (inEnergy * outEnergy + 1e-30);
    }

    const auto best = (std::size_t) (std::max_element (similarity.begin() + 1, similarity.end() - 1) - similarity.begin());
    const auto before = similarity[best - 1], at = similarity[best], after = similarity[best + 1];
    const auto curvature = before - 2.0 * at + after;
    const auto shift = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    return ((double) best + shift) / fs;
}
} // namespace

TEST (LiveEngine, TheVoiceComesBackWithinFiveMillisecondsSungAndTwelveLow)
{
    // The delay a singer hears, by envelope cross-correlation of input and
    // output with hard tuning: a sung line of 200-450 Hz and a low voice of
    // 80-130 Hz, each sung in syllables 20 to 45 cents off the notes.
    struct Fixture { const char* name; std::vector<test::SungNote> line; double jitter; double most; };
    const Fixture fixtures[] {
        { "sung line", { { 56.3, 0.35 }, { 59.6, 0.3 }, { 62.25, 0.35 }, { 64.42, 0.3 }, { 67.3, 0.35 }, { 69.2, 0.3 }, { 60.35, 0.35 }, { 57.72, 0.3 } }, 0.0, 0.005 },
        { "low voice", { { 40.3, 0.4 }, { 43.6, 0.35 }, { 45.2, 0.4 }, { 47.4, 0.35 }, { 42.3, 0.4 }, { 44.65, 0.35 } }, 0.006, 0.012 },
    };

    for (const auto fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto& fixture : fixtures)
        {
            SCOPED_TRACE (testing::Message() << fixture.name << " at " << fs << " Hz");
            test::VoiceOptions voice;
            voice.jitter = fixture.jitter;
            auto input = inSyllables (test::sungVowel (fixture.line, fs, voice), fixture.line, fs);
            input.resize (input.size() + (std::size_t) (0.1 * fs), 0.0);

            auto engine = test::makeEngine (fs, test::hardTuning(), EngineConfig::live());
            std::size_t voicedFrames = 0, frames = 0;
            std::vector<AnalysisFrame> frameList;
            const auto output = processInBlocks (engine, input, { 64 }, &frameList);
            for (const auto& f : frameList)
                if (f.position > (std::int64_t) (0.1 * fs) && f.position < (std::int64_t) (input.size() - (std::size_t) (0.1 * fs)))
                    voicedFrames += f.voiced ? 1 : 0, ++frames;
            EXPECT_GT ((double) voicedFrames, 0.85 * (double) frames) << "the voice must be treated almost throughout";
            const auto delay = envelopeDelay (input, output, fs, (std::size_t) (0.1 * fs), input.size() - (std::size_t) (0.1 * fs));
            RecordProperty (std::string (fixture.name == fixtures[0].name ? "sung" : "low") + "DelayMicroseconds" + std::to_string ((int) fs),
                            (int) std::lround (1.0e6 * delay));

            EXPECT_GE (delay, 0.0029);
            EXPECT_LE (delay, fixture.most);
        }
}
