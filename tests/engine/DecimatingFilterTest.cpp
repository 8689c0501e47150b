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

        auto first = sections[0], second = sections[1];
        double largestDifference = 0.0;
        int differentFloats = 0, groups = 0;

        for (std::size_t start = 0; start + (std::size_t) factor <= input.size(); start += (std::size_t) factor, ++groups)
        {
            double sum = 0.0;
            for (int k = 0; k < factor; ++k)
                sum += second.process (first.process (input[start + (std::size_t) k]));

            const auto grouped = filter.processGroup (input.data() + start);
            largestDifference = std::max (largestDifference, std::abs (grouped - sum));
            differentFloats += (float) (grouped / factor) != (float) (sum / factor) ? 1 : 0;
        }

        // The detector stores the means as floats: they come out the same.
        EXPECT_LE (largestDifference, 1e-12 * factor);
        EXPECT_LE (differentFloats, groups / 10000) << differentFloats << " of " << groups;
    }
}
