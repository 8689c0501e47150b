#pragma once

// Pitch measurements for tests, independent of the engine's own detector and
// free of the framework.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace korvane::test
{

/** The frequency of x over [start, start + window) by normalised
    autocorrelation: the lag within 8 % of expectedHz's period at which the
    window best matches itself one period later, refined by a parabola through
    its neighbours. Returns 0 when the signal does not reach far enough. */
inline double autocorrelationPitch (const std::vector<double>& x, double fs, std::size_t start, std::size_t window, double expectedHz)
{
    const auto period = fs / expectedHz;
    const auto shortest = (std::size_t) std::floor (0.92 * period);
    const auto longest = (std::size_t) std::ceil (1.08 * period);

    if (shortest < 2 || start + window + longest + 1 >= x.size())
        return 0.0;

    const auto similarity = [&] (std::size_t lag)
    {
        double products = 0.0, first = 0.0, second = 0.0;
        for (std::size_t k = start; k < start + window; ++k)
        {
            products += x[k] * x[k + lag];
            first += x[k] * x[k];
            second += x[k + lag] * x[k + lag];
        }
        return products / std::sqrt (first * second + 1e-30);
    };

    auto best = shortest;
    auto bestValue = similarity (shortest);

    for (auto lag = shortest + 1; lag <= longest; ++lag)
        if (const auto value = similarity (lag); value > bestValue)
            bestValue = value, best = lag;

    const auto before = similarity (best - 1), after = similarity (best + 1);
    const auto curvature = before - 2.0 * bestValue + after;
    const auto shift = curvature < 0.0 ? std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
    return fs / ((double) best + shift);
}

/** The value below which a share q of the values lie (nearest rank). */
inline double percentile (std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;

    const auto rank = (std::size_t) std::clamp (std::ceil (q * (double) values.size()) - 1.0, 0.0, (double) values.size() - 1.0);
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) rank, values.end());
    return values[rank];
}

} // namespace korvane::test
