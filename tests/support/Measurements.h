#pragma once

// Measurements of test signals, free of the framework, for every test folder
// and the Windows host check. Ranges are sample indices [begin, end); an end
// beyond the signal is taken as its end.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace korvane::test
{

/** The frequency of a steady tone over [begin, end): the mean period between
    the first and the last rising zero crossing, each placed by linear
    interpolation between the samples around it. 0 with fewer than two
    crossings. */
template <typename Sample>
double measureFrequency (const std::vector<Sample>& signal, double sampleRate, std::size_t begin, std::size_t end)
{
    double first = -1.0, last = -1.0;
    int periods = 0;

    for (auto i = begin + 1; i < std::min (end, signal.size()); ++i)
    {
        const auto a = (double) signal[i - 1], b = (double) signal[i];

        if (a < 0.0 && b >= 0.0)
        {
            const auto position = (double) (i - 1) + a / (a - b);

            if (first < 0.0)
                first = position;
            else
                ++periods;

            last = position;
        }
    }

    return periods > 0 ? periods * sampleRate / (last - first) : 0.0;
}

/** The root-mean-square level over [begin, end); 0 for an empty range. */
template <typename Sample>
double rms (const std::vector<Sample>& signal, std::size_t begin, std::size_t end)
{
    end = std::min (end, signal.size());

    if (begin >= end)
        return 0.0;

    double sum = 0.0;

    for (auto i = begin; i < end; ++i)
        sum += (double) signal[i] * (double) signal[i];

    return std::sqrt (sum / (double) (end - begin));
}

} // namespace korvane::test
