#include "YinPeriod.h"
#include "DecimatingFront.h"
#include "RangeLimits.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>

namespace korvane
{

namespace
{
    /** d'(lag) = lag d(lag) / (d(1) + ... + d(lag)), 1 where that sum is
        still nothing. The running sums first, then the divisions, which do
        not wait on each other. */
    KORVANE_WIDE_VECTOR_CLONES
    void normalise (const double* __restrict difference, double* __restrict runningSums, double* __restrict normalised, int maxLag) noexcept
    {
        double runningSum = 0.0;
        for (int lag = 1; lag <= maxLag; ++lag)
            runningSums[lag] = runningSum += difference[lag];

        normalised[0] = 1.0;
        for (int lag = 1; lag <= maxLag; ++lag)
            normalised[lag] = runningSums[lag] > 1e-18 ? (double) lag * difference[lag] / runningSums[lag] : 1.0;
    }
} // namespace

LagLimits LagLimits::compute (double decimatedRate, std::int32_t rangeIndex) noexcept
{
    const auto range = RangeLimits::forIndex (rangeIndex);
    LagLimits limits {};
    limits.lowHz = range.lowestHz;
    limits.highHz = std::min (0.25 * decimatedRate, range.highestHz);
    limits.minLag = std::max (2, (std::int32_t) std::floor (decimatedRate / limits.highHz));
    limits.maxLag = std::min ((std::int32_t) std::ceil (decimatedRate / limits.lowHz) + 1, 400);
    limits.windowLength = DecimatingFront::ringLength - limits.maxLag;
    return limits;
}

LagLimits LagLimits::causal (double decimatedRate, std::int32_t rangeIndex, std::int32_t hop) noexcept
{
    auto limits = compute (decimatedRate, rangeIndex);
    const auto twoPeriods = 2 * (limits.maxLag - 1);
    limits.windowLength = (twoPeriods + hop - 1) / hop * hop;
    return limits;
}

PitchEstimate YinPeriod::pick (const LagLimits& limits, double decimatedRate) noexcept
{
    normalise (difference.data(), runningSums.data(), normalised.data(), limits.maxLag);

    const auto* dPrime = normalised.data();
    int lag = -1;

    for (int tau = limits.minLag; tau < limits.maxLag; ++tau)
    {
        if (dPrime[tau] < 0.13)
        {
            lag = tau;

            while (lag + 1 < limits.maxLag && dPrime[lag] > dPrime[lag + 1])
                ++lag;

            break;
        }
    }

    if (lag < 0)
    {
        int best = limits.minLag;

        for (int tau = limits.minLag + 1; tau < limits.maxLag; ++tau)
            if (dPrime[tau] < dPrime[best])
                best = tau;

        if (! (dPrime[best] < 0.2))
            return {};

        lag = best;
    }

    // A period whose two halves are nearly alike (a voice's two excitations
    // a period) dips below the threshold at half its length as well, which
    // would read the note an octave up and cut its grains half a period
    // long: where the dip at twice the lag is much the deeper, that is the
    // period. A dip that is deep already is the period: noise alone makes
    // one at twice the lag deeper by more than it.
    while (lag > 1 && 2 * lag + 2 < limits.maxLag && dPrime[lag] > 0.05)
    {
        auto longer = 2 * lag - 2;

        for (auto tau = longer + 1; tau <= 2 * lag + 2; ++tau)
            if (dPrime[tau] < dPrime[longer])
                longer = tau;

        if (! (dPrime[longer] < 0.5 * dPrime[lag]))
            break;

        lag = longer;
    }

    if (lag <= 1 || lag >= limits.maxLag)
        return {};

    const auto a = difference[(std::size_t) lag - 1];
    const auto b = difference[(std::size_t) lag];
    const auto c = difference[(std::size_t) lag + 1];
    const auto denominator = a - 2.0 * b + c;
    const auto shift = std::abs (denominator) > 1e-12 ? std::clamp (0.5 * (a - c) / denominator, -0.5, 0.5) : 0.0;

    const auto frequency = decimatedRate / ((double) lag + shift);

    if (frequency < limits.lowHz || frequency > limits.highHz)
        return {};

    return { frequency, std::clamp (1.0 - dPrime[lag], 0.0, 1.0), true };
}

} // namespace korvane
