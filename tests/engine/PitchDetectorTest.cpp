#include "EngineTestSupport.h"

#include <tests/support/VoiceSignals.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace korvane;

TEST (PitchDetector, LagLimitsTable)
{
    struct Case { double rate; int range; double highHz; int minLag, maxLag, window; };
    const Case cases[] {
        { 12000, 0, 1500, 8, 220, 804 },
        { 12000, 1, 300, 40, 220, 804 },
        { 12000, 2, 800, 15, 151, 873 },
        { 12000, 3, 1500, 8, 94, 930 },
        { 14700, 0, 1500, 9, 269, 755 },
        { 8000, 0, 1500, 5, 147, 877 },
        { 22050, 0, 1500, 14, 400, 624 },  // the 400-lag cap binds
        { 12000, -1, 1500, 8, 220, 804 },  // clamped to Wide
        { 12000, 9, 1500, 8, 94, 930 },    // clamped to High
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, range " << c.range);
        const auto limits = LagLimits::compute (c.rate, c.range);
        EXPECT_DOUBLE_EQ (limits.highHz, c.highHz);
        EXPECT_EQ (limits.minLag, c.minLag);
        EXPECT_EQ (limits.maxLag, c.maxLag);
        EXPECT_EQ (limits.windowLength, c.window);
    }
}

TEST (PitchDetector, FirstAnalysisAt4095ThenEvery512Samples)
{
    auto engine = test::makeEngine (48000.0);
    std::vector<std::size_t> frameIndices;
    test::process (engine, test::sine (220.0, 48000.0, 8000),
                   [&] (std::size_t i, double, bool frame) { if (frame) frameIndices.push_back (i); });

    ASSERT_GE (frameIndices.size(), 5u);
    EXPECT_EQ (frameIndices[0], 4095u);
    for (std::size_t k = 1; k < frameIndices.size(); ++k)
        EXPECT_EQ (frameIndices[k] - frameIndices[k - 1], 512u);
}

namespace
{
/** Feeds a signal and collects the detector's result after every analysis. */
struct Detection { double hz; double confidence; bool voiced; };

std::vector<Detection> detect (const std::vector<double>& signal, double fs, int rangeIndex)
{
    EngineParams params;
    params.rangeIndex = rangeIndex;
    auto engine = test::makeEngine (fs, params);
    std::vector<Detection> results;
    test::process (engine, signal, [&] (std::size_t, double, bool frame) {
        if (frame)
        {
            const auto& d = CorrectionEngineProbe::detector (engine);
            results.push_back ({ d.detectedHz, d.confidence, d.voiced });
        }
    });
    return results;
}
} // namespace

TEST (PitchDetector, SteadySineIsVoicedAccurately)
{
    struct Case { double fs; double hz; double tolerance; };
    const Case cases[] { { 48000, 220, 0.1 }, { 44100, 220, 0.1 }, { 8000, 220, 0.1 }, { 96000, 110, 0.1 },
                         { 384000, 330, 0.1 },
                         { 22050, 880, 1.0 } }; // short lags: parabolic interpolation is coarser

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz at " << c.fs);
        const auto results = detect (test::sine (c.hz, c.fs, (std::size_t) (0.5 * c.fs)), c.fs, 0);
        ASSERT_FALSE (results.empty());
        for (const auto& r : results)
        {
            ASSERT_TRUE (r.voiced);
            EXPECT_NEAR (r.hz, c.hz, c.tolerance);
            EXPECT_GT (r.confidence, 0.99);
        }
    }
}

TEST (PitchDetector, LevelGateRejectsQuietFramesAndDcAlone)
{
    // -75 dBFS RMS: periodic, but below the gate.
    const auto quietAmplitude = std::sqrt (2.0) * std::pow (10.0, -75.0 / 20.0);
    for (const auto& r : detect (test::sine (220.0, 48000.0, 24000, quietAmplitude), 48000.0, 0))
    {
        EXPECT_FALSE (r.voiced);
        EXPECT_EQ (r.hz, 0.0);
        EXPECT_EQ (r.confidence, 0.0);
    }

    // -65 dBFS RMS passes the gate.
    const auto audibleAmplitude = std::sqrt (2.0) * std::pow (10.0, -65.0 / 20.0);
    const auto audible = detect (test::sine (220.0, 48000.0, 24000, audibleAmplitude), 48000.0, 0);
    ASSERT_FALSE (audible.empty());
    EXPECT_TRUE (audible.back().voiced);

    // A constant offset carries no pitch once its mean is removed.
    for (const auto& r : detect (std::vector<double> (24000, 0.5), 48000.0, 0))
        EXPECT_FALSE (r.voiced);
}

TEST (PitchDetector, RangeLimitsAreNeverCrossed)
{
    struct Case { double hz; int range; double lowHz; double highHz; };
    const Case cases[] {
        { 40.0, 0, 55.0, 1500.0 },
        { 440.0, 1, 55.0, 300.0 },
        { 100.0, 3, 130.0, 1500.0 },
        { 40.0, -1, 55.0, 1500.0 },   // -1 behaves as Wide
        { 100.0, 9, 130.0, 1500.0 },  // 9 behaves as High
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz, range " << c.range);
        for (const auto& signal : { test::sine (c.hz, 48000.0, 48000), test::harmonicTone (c.hz, 48000.0, 48000) })
        {
            const auto results = detect (signal, 48000.0, c.range);
            ASSERT_FALSE (results.empty());
            for (const auto& r : results)
            {
                if (r.voiced)
                {
                    EXPECT_GE (r.hz, c.lowHz);
                    EXPECT_LE (r.hz, c.highHz);
                    EXPECT_GT (std::abs (r.hz - c.hz), 1.0);
                }
            }
        }
    }
}

TEST (PitchDetector, WhiteNoiseIsNotVoiced)
{
    for (const auto& r : detect (test::noise (48000, 0.5), 48000.0, 0))
        EXPECT_FALSE (r.voiced);
}

TEST (PitchDetector, CausalAnalysesFindANoteAfterSilenceWithoutASharpFirstEstimate)
{
    // A note starting abruptly after silence, or after a room's noise 50 dB
    // below it. Compared with the silence before it, the window's first
    // values would pull the first estimates sharp by tens of cents, and a dip at the edge of the lags that hold
    // evidence yet would be taken short of the period. The first estimate
    // comes within two and a half periods and two hops; none is more than
    // 30 cents off (the abrupt start's own transient through the anti-alias
    // filter accounts for up to about 25; the silence or the noise before it
    // made up to 45 before they were taken out), and from three and a half
    // periods and 10 ms on, all are on the note.
    for (const auto fs : { 8000.0, 44100.0, 48000.0, 96000.0 })
        for (const auto hz : { 110.0, 225.0, 447.7, 880.0 })
            for (const auto startPhase : { 0.0, 1.0, 2.5 })
            for (const auto noiseLevel : { 0.0, 0.0016 })
            {
                SCOPED_TRACE (testing::Message() << hz << " Hz at " << fs << " Hz, starting at phase " << startPhase
                                                 << (noiseLevel > 0.0 ? " after noise" : " after silence"));
                PitchDetector detector;
                detector.prepareCausal (fs, 0.0025);
                const auto onset = (std::size_t) (0.1 * fs) + 5;
                const auto hopSeconds = detector.getHop() / detector.decimatedRate;
                std::size_t firstVoiced = 0;
                int voicedAnalyses = 0;
                const auto noise = test::noise (onset + (std::size_t) (0.2 * fs), noiseLevel);

                for (std::size_t i = 0; i < onset + (std::size_t) (0.2 * fs); ++i)
                {
                    const auto x = noise[i] + (i < onset ? 0.0 : 0.5 * std::sin (startPhase + test::twoPi * hz * (double) (i - onset) / fs));

                    if (! detector.pushSample (x))
                        continue;

                    detector.analyse (0);
                    const auto seconds = (double) (i - onset) / fs;

                    if (! detector.voiced)
                    {
                        ASSERT_TRUE (firstVoiced == 0) << "lost the note " << seconds << " s after the onset";
                        continue;
                    }

                    ++voicedAnalyses;
                    if (firstVoiced == 0)
                        firstVoiced = i;
                    const auto cents = 1200.0 * std::log2 (detector.detectedHz / hz);
                    ASSERT_NEAR (cents, 0.0, seconds < 3.5 / hz + 0.010 ? 30.0 : 3.0) << seconds << " s after the onset";
                }

                ASSERT_GT (voicedAnalyses, 0);
                EXPECT_LE ((double) (firstVoiced - onset) / fs, 2.5 / hz + 2.0 * hopSeconds);
            }
}

TEST (PitchDetector, AVoiceWhoseHalvesAreAlikeIsReadAtItsPeriodNotAnOctaveUp)
{
    // The sung vowel excites its formants twice a period, about equally: its
    // difference function dips below the threshold at half the period too.
    // Every analysis whose span lies within one held note reads the note
    // sung, in both framings, with and without vibrato.
    const std::vector<test::SungNote> line { { 62.25, 0.7 }, { 64.42, 0.7 }, { 63.9, 0.7 }, { 57.3, 0.7 } };

    for (const bool causal : { false, true })
        for (const auto fs : { 44100.0, 48000.0, 96000.0 })
            for (const auto vibratoCents : { 0.0, 12.0 })
            {
                SCOPED_TRACE (testing::Message() << (causal ? "causal" : "whole frames") << " at " << fs << " Hz, vibrato " << vibratoCents);
                test::VoiceOptions voice;
                voice.vibratoCents = vibratoCents;
                const auto input = test::sungVowel (line, fs, voice);
                const auto starts = test::noteStarts (line, fs);

                PitchDetector detector;
                if (causal)
                    detector.prepareCausal (fs, 0.0025);
                else
                    detector.prepare (fs);

                const auto span = causal ? (std::size_t) (0.03 * fs) : (std::size_t) (PitchDetector::frameLength * detector.decimationFactor);
                int checked = 0;

                for (std::size_t i = 0; i < input.size(); ++i)
                {
                    if (! detector.pushSample (input[i]))
                        continue;

                    detector.analyse (0);
                    const auto k = (std::size_t) (std::upper_bound (starts.begin(), starts.end(), i) - starts.begin()) - 1;

                    if (i < span || i - span < starts[k] + (std::size_t) (0.05 * fs))
                        continue;

                    ++checked;
                    ASSERT_TRUE (detector.voiced) << (double) i / fs << " s";
                    const auto sungHz = 440.0 * std::exp2 ((line[k].note - 69.0) / 12.0);
                    ASSERT_NEAR (1200.0 * std::log2 (detector.detectedHz / sungHz), 0.0, 50.0) << (double) i / fs << " s, note " << line[k].note;
                }

                EXPECT_GT (checked, 40);
            }
}

TEST (PitchDetector, CausalAnalysesMatchDirectSumsOverTheWindow)
{
    // The kept hops' sums against the difference function summed value by
    // value over each window: a sung line, a note after silence, a legato
    // change and noise, at the lowest and highest rates and between.
    struct Case { const char* name; std::vector<double> (*make) (double fs); };
    const Case cases[] {
        { "sung line", [] (double fs) { return test::sungVowel ({ { 45.3, 0.3 }, { 57.6, 0.3 }, { 69.2, 0.3 } }, fs); } },
        { "note after silence", [] (double fs)
          {
              auto signal = std::vector<double> ((std::size_t) (0.2 * fs), 0.0);
              const auto tone = test::harmonicTone (131.0, fs, (std::size_t) (0.3 * fs));
              signal.insert (signal.end(), tone.begin(), tone.end());
              return signal;
          } },
        { "legato change", [] (double fs) { return test::sungVowel ({ { 50.2, 0.25 }, { 53.4, 0.25 } }, fs); } },
        { "noise", [] (double fs) { return test::noise ((std::size_t) (0.3 * fs), 0.3); } },
    };
    int analyses = 0, voicedAnalyses = 0;

    for (const auto fs : { 8000.0, 44100.0, 48000.0, 384000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << fs << " Hz");
            PitchDetector fast, direct;
            fast.prepareCausal (fs, 0.0025);
            direct.prepareCausal (fs, 0.0025);

            for (const auto x : c.make (fs))
            {
                const auto due = fast.pushSample (x);
                ASSERT_EQ (direct.pushSample (x), due);
                if (! due)
                    continue;

                fast.analyse (0);
                direct.analyseReference (0);
                ++analyses;
                voicedAnalyses += direct.voiced ? 1 : 0;
                ASSERT_EQ (fast.voiced, direct.voiced) << "analysis " << analyses;
                ASSERT_NEAR (fast.detectedHz, direct.detectedHz, 1e-6 * direct.detectedHz) << "analysis " << analyses;
            }
        }

    EXPECT_GT (voicedAnalyses, analyses / 2);
}
