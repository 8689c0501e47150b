// The fast epoch search against the straightforward one, candidate for
// candidate, on the inputs where its shortcuts could go wrong: the single-
// precision screen on a near-flat correlation (noise) and on a sharp one,
// the double fallback near silence, the FFT for long periods, and spans that
// wrap the ring.
#include <EpochSearch.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace korvane
{
namespace
{
constexpr std::int64_t ringSize = 1 << 16;

/** A voice-like wave of the given period with two peaks per period that
    trade places as their levels drift, plus white noise, at a level. */
std::vector<double> ring (double period, double noiseLevel, double level, std::uint32_t seed)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    std::mt19937 generator (seed);
    std::normal_distribution<double> noise (0.0, 1.0);
    std::vector<double> samples ((std::size_t) ringSize);

    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const auto phase = twoPi * (double) i / period;
        const auto drift = 0.5 + 0.5 * std::sin (twoPi * (double) i / 9000.0);
        samples[i] = level * (std::sin (phase) + (0.45 + 0.1 * drift) * std::sin (2.0 * phase + 0.8)
                              + 0.3 * std::sin (3.0 * phase + 2.1) + noiseLevel * noise (generator));
    }

    return samples;
}
} // namespace

TEST (EpochSearch, FastSearchChoosesTheStraightforwardEpochs)
{
    struct Case
    {
        const char* what;
        double period, noiseLevel, level;
    };

    const Case cases[] {
        { "clean voice, short period", 40.3, 0.0, 0.5 },
        { "clean voice, sung period", 143.9, 0.0, 0.5 },
        { "noisy voice", 218.2, 0.1, 0.5 },
        { "voice under noise (flat correlation)", 110.7, 3.0, 0.2 },
        { "long period, below the transform", 300.4, 0.01, 0.5 },
        { "long period, by transform", 620.1, 0.01, 0.5 },
        { "near silence (double sums only)", 143.9, 0.1, 1e-13 },
    };

    constexpr double sampleRate = 192000.0;   // room for every period above
    EpochSearch search;
    search.prepare (sampleRate);
    Correlator correlator;
    correlator.prepare (search.largestTransformSpan());

    for (const auto& c : cases)
    {
        const auto samples = ring (c.period, c.noiseLevel, c.level, (std::uint32_t) (c.period * 10));
        const RingView view { samples.data(), ringSize };
        int searches = 0, differing = 0;

        // Marks all over the ring, the last ones wrapping its end, each from a
        // previous epoch with a fraction.
        for (double previous = 2000.37; previous < (double) ringSize + 1500.0; previous += 997.13)
        {
            for (const auto periodsOn : { 1.0, 2.0 })
            {
                const auto mark = previous + periodsOn * c.period + 0.21 * c.period;
                const auto fast = search.findMatching (view, mark, c.period, previous, correlator);
                const auto reference = EpochSearch::findMatchingReference (view, mark, c.period, previous);
                ++searches;

                if (std::abs (fast - reference) > 1e-6)
                {
                    ++differing;
                    ADD_FAILURE() << c.what << ": previous epoch " << previous << ", mark " << mark
                                  << ": fast " << fast << ", straightforward " << reference;
                }
            }
        }

        EXPECT_GT (searches, 100) << c.what;
        EXPECT_EQ (differing, 0) << c.what;
    }
}

} // namespace korvane
