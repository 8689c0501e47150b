// The detector's anti-alias filter, computed a group of samples at a time,
// against the two sections run sample by sample.
#include "EngineTestSupport.h"

#include <DecimatingFilter.h>

#include <gtest/gtest.h>

using namespace korvane;

TEST (DecimatingFilter, GroupsEqualTheSectionsRunSampleBySample)
{
    for (const auto fs : { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (fs);
        const auto factor = std::max (1, (int) std::floor (fs / 12000.0));
        const auto cutoff = std::min (0.2 * fs, 2400.0);
        std::array<Biquad, 2> sections {};
        sections[0].setLowPass (cutoff, fs, 1.0823922002);
        sections[1].setLowPass (cutoff, fs, 2.61312593);

        DecimatingFilter filter;
        filter.prepare (sections, factor);

        // A tone, full-scale noise, silence and a step: the filter's whole range of work.
        auto input = test::harmonicTone (311.0, fs, (std::size_t) (0.5 * fs), 0.8);
        const auto noise = test::noise (input.size(), 1.0, 31u);
        for (std::size_t i = input.size() / 4; i < input.size() / 2; ++i)
            input[i] = noise[i];
        for (std::size_t i = input.size() / 2; i < 3 * input.size() / 4; ++i)
            input[i] = 0.0;
        for (std::size_t i = 3 * input.size() / 4; i < input.size(); ++i)
            input[i] = 0.9;

        const auto blocks = (int) (input.size() / (std::size_t) (DecimatingFilter::groupsPerBlock * factor));
        std::vector<float> means ((std::size_t) (blocks * DecimatingFilter::groupsPerBlock));
        filter.processBlocks (input.data(), blocks, means.data());

        auto first = sections[0], second = sections[1];
        int differentFloats = 0;

        for (std::size_t group = 0; group < means.size(); ++group)
        {
            double sum = 0.0;
            for (int k = 0; k < factor; ++k)
                sum += second.process (first.process (input[group * (std::size_t) factor + (std::size_t) k]));

            const auto expected = (float) (sum / factor);
            EXPECT_NEAR (means[group], expected, 1e-6f * std::abs (expected) + 1e-30f) << "group " << group;
            differentFloats += means[group] != expected ? 1 : 0;
        }

        // The detector stores the means as floats: they come out the same
        // but for the odd last bit.
        EXPECT_LE (differentFloats, (int) means.size() / 10000) << differentFloats << " of " << means.size();
    }
}
