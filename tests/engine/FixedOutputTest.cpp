// Both products' output held fixed: one hash over the output samples and
// the analysis frames of a varied take at four rates and four settings.
// A change to the engine that moves any sample or frame changes the hash;
// when that change is meant, the test prints the new value to store here.
// (The value is for this build's maths library: the fixtures and the engine
// call the C library's sin, cos, exp and log.)
#include "EngineTestSupport.h"

#include <tests/support/VoiceSignals.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace korvane;

namespace
{
/** FNV-1a over the bytes of each value added. */
struct Hash
{
    std::uint64_t value = 14695981039346656037ull;

    template <typename T>
    void add (const T& v)
    {
        unsigned char bytes[sizeof (T)];
        std::memcpy (bytes, &v, sizeof (T));
        for (const auto b : bytes)
            value = (value ^ b) * 1099511628211ull;
    }

    std::string hex() const
    {
        char text[17];
        std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) value);
        return text;
    }
};

/** A sung line with vibrato, a gap, a breath of noise and a low note. */
std::vector<double> take (double fs)
{
    test::VoiceOptions voice;
    voice.vibratoCents = 15.0;
    auto input = test::sungVowel ({ { 57.3, 0.35 }, { 62.25, 0.3 }, { 64.42, 0.3 } }, fs, voice);
    input.resize (input.size() + (std::size_t) (0.1 * fs), 0.0);
    const auto breath = test::noise ((std::size_t) (0.1 * fs), 0.1, 99u);
    input.insert (input.end(), breath.begin(), breath.end());
    const auto low = test::sungVowel ({ { 43.4, 0.35 } }, fs);
    input.insert (input.end(), low.begin(), low.end());
    return input;
}

std::string outputHash (const EngineConfig& config)
{
    EngineParams soft;
    soft.speedMs = 20.0f;
    soft.natural = 80.0f;
    soft.amount = 70.0f;
    soft.keyIndex = 2;
    soft.scaleIndex = 3;
    soft.rangeIndex = 1;
    soft.outputDb = -3.0f;
    auto high = test::hardTuning();
    high.rangeIndex = 3;
    high.referenceHz = 442.0f;
    const EngineParams settings[] { EngineParams {}, test::hardTuning(), soft, high };

    Hash hash;

    for (const auto fs : { 8000.0, 44100.0, 48000.0, 96000.0 })
    {
        const auto input = take (fs);

        for (const auto& params : settings)
        {
            auto engine = test::makeEngine (fs, params, config);
            auto output = input;

            for (std::size_t start = 0; start < output.size(); start += 256)
                engine.processBlock (output.data() + start, (int) std::min<std::size_t> (256, output.size() - start),
                                     [&hash] (const AnalysisFrame& f)
                                     {
                                         hash.add (f.position);
                                         hash.add (f.periodSamples);
                                         hash.add (f.pitchRatio);
                                         hash.add (f.detectedHz);
                                         hash.add (f.targetNote);
                                         hash.add (f.correctionCents);
                                         hash.add (f.voiced);
                                     });

            for (const auto y : output)
                hash.add (y);
        }
    }

    return hash.hex();
}
} // namespace

TEST (FixedOutput, KorvaneSamplesAndFramesAreUnchanged)
{
    // The look-ahead path ends in other last bits depending on how the engine
    // is optimised: GCC 12's -O3 gives the first value, its -O2 (the Debug
    // tree) and GCC 14's -O3 the second. Both are held exactly; any change to
    // the output moves both.
    const auto hash = outputHash (EngineConfig::studio());
    EXPECT_TRUE (hash == "c012cf394d6859e3" || hash == "9b7513f2dba7e006")
        << "Korvane's output changed to " << hash << ": if that is meant, store the new value";
}

TEST (FixedOutput, KorvaneLiveSamplesAndFramesAreUnchanged)
{
    EXPECT_EQ (outputHash (EngineConfig::live()), "b0a6fb9d1628b91c") << "Korvane Live's output changed: if that is meant, store the new value";
}
