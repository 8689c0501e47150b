// The engine's fast paths (difference function by FFT, grains by rotation and
// runs) against the straightforward reference computation, on varied signals.
#include "EngineTestSupport.h"

#include <tests/support/VoiceSignals.h>

#include <gtest/gtest.h>

using namespace korvane;

namespace
{
struct SignalCase
{
    const char* label;
    double fs;
    int rangeIndex;
    std::vector<double> signal;
};

std::vector<double> glide (double fromHz, double toHz, double fs, std::size_t length)
{
    std::vector<double> out (length);
    double phase = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const auto hz = fromHz * std::pow (toHz / fromHz, (double) i / (double) length);
        phase += test::twoPi * hz / fs;
        out[i] = 0.3 * std::sin (phase) + 0.12 * std::sin (2.0 * phase) + 0.05 * std::sin (5.0 * phase);
    }
    return out;
}

std::vector<double> mixed (double fs, std::size_t length)
{
    // Tone, then noise, then silence, then a louder tone with a DC offset.
    auto out = test::harmonicTone (196.0, fs, length);
    const auto noise = test::noise (length, 0.3, 777u);
    for (std::size_t i = length / 4; i < length / 2; ++i)
        out[i] = noise[i];
    for (std::size_t i = length / 2; i < 5 * length / 8; ++i)
        out[i] = 0.0;
    for (std::size_t i = 5 * length / 8; i < length; ++i)
        out[i] = 1.8 * out[i] + 0.2;
    return out;
}

std::vector<double> sungLine (double fs, double vibratoCents)
{
    test::VoiceOptions voice;
    voice.vibratoCents = vibratoCents;
    return test::sungVowel ({ { 57.3, 0.5 }, { 62.25, 0.4 }, { 55.62, 0.5 }, { 64.42, 0.6 } }, fs, voice);
}

std::vector<SignalCase> cases()
{
    return {
        { "sung vowel at 44.1k", 44100, 0, sungLine (44100, 0.0) },
        { "sung vowel with vibrato at 96k", 96000, 0, sungLine (96000, 15.0) },
        { "sine 225 Hz at 48k", 48000, 0, test::sine (225.0, 48000, 72000) },
        { "harmonic glide 90-700 Hz at 44.1k", 44100, 0, glide (90.0, 700.0, 44100, 88200) },
        { "harmonic glide at 96k, range Mid", 96000, 2, glide (150.0, 500.0, 96000, 144000) },
        { "tone, noise, silence and offset at 48k", 48000, 0, mixed (48000, 96000) },
        { "low tone at 8k, range Low", 8000, 1, glide (60.0, 280.0, 8000, 24000) },
        { "high tone at 22.05k, range High", 22050, 3, glide (400.0, 1400.0, 22050, 44100) },
        { "noise", 48000, 0, test::noise (48000, 0.5, 99u) },
    };
}
} // namespace

TEST (FastPathEquivalence, DetectorMatchesDirectSums)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.label);
        PitchDetector detector;
        detector.prepare (c.fs);
        int analyses = 0, voicedAnalyses = 0;

        for (auto x : c.signal)
        {
            if (! detector.pushSample (x))
                continue;

            detector.analyseReference (c.rangeIndex);
            const auto reference = std::make_tuple (detector.detectedHz, detector.confidence, detector.voiced);
            detector.analyse (c.rangeIndex);
            ++analyses;

            ASSERT_EQ (detector.voiced, std::get<2> (reference)) << "analysis " << analyses;
            if (detector.voiced)
            {
                ++voicedAnalyses;
                EXPECT_NEAR (detector.detectedHz, std::get<0> (reference), 1e-6 * std::get<0> (reference)) << "analysis " << analyses;
                EXPECT_NEAR (detector.confidence, std::get<1> (reference), 1e-6) << "analysis " << analyses;
            }
        }
        EXPECT_GT (analyses, 10);
        RecordProperty (c.label, voicedAnalyses);
    }
}

namespace
{
struct EngineComparison
{
    double largestOutputDifference = 0.0;
    std::size_t framesCompared = 0;
};

/** Runs the fast engine and one in a reference mode side by side; frame
    decisions must agree exactly, frequencies to 1e-6 relative. */
EngineComparison compareEngines (const SignalCase& c, bool referenceDetector, bool referenceGrains,
                                 const EngineConfig& config = EngineConfig::studio())
{
    auto params = EngineParams {};
    params.speedMs = 10.0f;
    params.rangeIndex = c.rangeIndex;
    params.scaleIndex = 1;

    auto fast = test::makeEngine (c.fs, params, config);
    auto reference = test::makeEngine (c.fs, params, config);
    reference.setReferenceMode (referenceDetector, referenceGrains);
    EngineComparison result;

    for (auto x : c.signal)
    {
        auto a = x, b = x;
        const auto fastFrame = fast.processSample (a);
        const auto referenceFrame = reference.processSample (b);
        EXPECT_EQ (fastFrame, referenceFrame);
        result.largestOutputDifference = std::max (result.largestOutputDifference, std::abs (a - b));

        if (fastFrame)
        {
            ++result.framesCompared;
            const auto& f = fast.getCurrentFrame();
            const auto& r = reference.getCurrentFrame();
            EXPECT_EQ (f.voiced, r.voiced);
            EXPECT_EQ (f.targetNote, r.targetNote);
            EXPECT_NEAR (f.detectedHz, r.detectedHz, 1e-6 * r.detectedHz + 1e-6);
        }
    }
    return result;
}
} // namespace

TEST (FastPathEquivalence, GrainsMatchReferenceToRounding)
{
    // Live grains too: cut periods early for low voices, and with their rise
    // shortened where the period grew.
    for (const auto& config : { EngineConfig::studio(), EngineConfig::live() })
        for (const auto& c : cases())
        {
            SCOPED_TRACE (testing::Message() << c.label << (config.isCausal() ? ", live" : ", studio"));
            const auto result = compareEngines (c, false, true, config);
            EXPECT_GT (result.framesCompared, 0u);
            EXPECT_LE (result.largestOutputDifference, 1e-9);
        }
}

TEST (FastPathEquivalence, WholeEngineMatchesReference)
{
    // The reference rounds each difference to float before squaring, the
    // transform does not: periods differ by about 1e-9 relative, and the
    // synthesis marks that follow them move by a comparable fraction.
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.label);
        const auto result = compareEngines (c, true, true);
        EXPECT_GT (result.framesCompared, 0u);
        EXPECT_LE (result.largestOutputDifference, 1e-6);
    }
}

TEST (FastPathEquivalence, NoteOnsetsFromSilenceAndQuietNoise)
{
    // A note that starts late in the analysed span, after digital silence or
    // after noise far below it: the fast difference function must not find a
    // period in the rounding noise where the direct sums find none.
    struct Background { const char* label; double belowNoteDb; };
    constexpr Background backgrounds[] { { "digital silence", 0.0 }, { "noise 60 dB below", 60.0 },
                                         { "noise 75 dB below", 75.0 }, { "noise 90 dB below", 90.0 } };
    int analyses = 0, disagreements = 0;

    for (const auto fs : { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
        for (const auto levelDb : { -60.0, -40.0, -20.0, 0.0 })
            for (const auto& background : backgrounds)
                for (int offset = 0; offset < 4; ++offset)
                {
                    SCOPED_TRACE (testing::Message() << fs << " Hz, note at " << levelDb << " dBFS after "
                                                     << background.label << ", onset offset " << offset);
                    PitchDetector detector;
                    detector.prepare (fs);

                    // The onset falls at a different point of the hop in each case, and
                    // moves through the analysed span hop by hop.
                    const auto hopSamples = (double) PitchDetector::hopLength * detector.decimationFactor;
                    const auto frameSamples = (double) PitchDetector::frameLength * detector.decimationFactor;
                    const auto onset = (std::size_t) (frameSamples + offset * hopSamples / 4.0);
                    const auto amplitude = std::pow (10.0, levelDb / 20.0);
                    auto signal = test::harmonicTone (196.0, fs, onset + (std::size_t) (frameSamples + hopSamples), amplitude);
                    const auto noise = test::noise (signal.size(), amplitude * std::pow (10.0, -background.belowNoteDb / 20.0),
                                                    (std::uint32_t) (fs + offset));

                    for (std::size_t i = 0; i < onset; ++i)
                        signal[i] = background.belowNoteDb > 0.0 ? noise[i] : 0.0;

                    for (auto x : signal)
                    {
                        if (! detector.pushSample (x))
                            continue;

                        detector.analyseReference (0);
                        const auto referenceVoiced = detector.voiced;
                        const auto referenceHz = detector.detectedHz;
                        detector.analyse (0);
                        ++analyses;

                        // An unvoiced frame has no pitch (0 Hz), so the notes are compared only
                        // when both are voiced.
                        const auto noteOf = [] (double hz) { return nearestPermittedNote (69.0 + 12.0 * std::log2 (hz / 440.0), 0, 0); };
                        const auto agree = detector.voiced == referenceVoiced
                            && (! referenceVoiced || noteOf (detector.detectedHz) == noteOf (referenceHz));
                        if (! agree)
                            ++disagreements;
                        EXPECT_TRUE (agree) << "analysis " << analyses << ": direct sums " << (referenceVoiced ? "voiced" : "unvoiced")
                                            << " " << referenceHz << " Hz, transform " << (detector.voiced ? "voiced" : "unvoiced")
                                            << " " << detector.detectedHz << " Hz, confidence " << detector.confidence;
                    }
                }

    RecordProperty ("analyses", analyses);
    EXPECT_EQ (disagreements, 0);
}
