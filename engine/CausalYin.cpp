#include "CausalYin.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane
{

namespace
{
    /** One hop's share of the difference function: for lag 1..lags, the sum
        over the hop's values x (newestFirst[0, hop), hop a multiple of 4) of
        (x - the value lag before it)^2. Lags run in the inner loop, so it
        vectorises, four values a pass; single precision within the hop
        (the values are the decimated floats, and 64 squares at most are
        summed), double once summed. */
    KORVANE_WIDE_VECTOR_CLONES
    void sumHopDifferences (const float* __restrict newestFirst, int hop, int lags, float* __restrict partial,
                            double* __restrict sums) noexcept
    {
        std::fill_n (partial + 1, lags, 0.0f);

        for (int a = 0; a < hop; a += 4)
        {
            const auto x0 = newestFirst[a], x1 = newestFirst[a + 1], x2 = newestFirst[a + 2], x3 = newestFirst[a + 3];

            for (int lag = 1; lag <= lags; ++lag)
            {
                const auto d0 = x0 - newestFirst[a + lag];
                const auto d1 = x1 - newestFirst[a + 1 + lag];
                const auto d2 = x2 - newestFirst[a + 2 + lag];
                const auto d3 = x3 - newestFirst[a + 3 + lag];
                partial[lag] += (d0 * d0 + d1 * d1) + (d2 * d2 + d3 * d3);
            }
        }

        for (int lag = 1; lag <= lags; ++lag)
            sums[lag] = (double) partial[lag];
    }

    KORVANE_WIDE_VECTOR_CLONES
    void addRow (const double* __restrict row, double* __restrict sums, std::size_t count) noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            sums[i] += row[i];
    }

    /** About -70 dBFS RMS, as whole frames: below it a hop or a window counts as silence. */
    constexpr double silentMeanSquare = 1e-7;
} // namespace

std::int32_t CausalYin::hopFor (double decimatedRate, double hopSeconds) noexcept
{
    constexpr int groups = DecimatingFilter::groupsPerBlock;
    return groups * std::max (1, (std::int32_t) std::lround (hopSeconds * decimatedRate / groups));
}

void CausalYin::prepare (double decimatedRate, std::int32_t newHop)
{
    hop = newHop;

    // The longest lags (the widest range's) and enough hops for the longest window.
    lags = 0;
    std::int32_t longestWindow = 0;

    for (std::int32_t range = 0; range < 4; ++range)
    {
        const auto limits = LagLimits::causal (decimatedRate, range, hop);
        lags = std::max (lags, limits.maxLag + 1);   // one past, for the parabola
        longestWindow = std::max (longestWindow, limits.windowLength);
    }

    keptHops = longestWindow / hop;
    hopDifferences = std::make_unique<double[]> ((std::size_t) (keptHops * (lags + 1)));
    hopMoments = std::make_unique<double[]> ((std::size_t) (keptHops * 2));
    newestFirst = std::make_unique<float[]> ((std::size_t) (hop + lags + 1));
    onsetEnergy = std::make_unique<double[]> ((std::size_t) (lags + 2));
    reset();
}

void CausalYin::reset() noexcept
{
    hopsDone = 0;
    valuesSinceOnset = 0;
    previousHopMeanSquare = 0.0;
    heldPeriod = 0.0;

    if (hopDifferences != nullptr)
    {
        std::fill_n (onsetEnergy.get(), lags + 2, 0.0);
        std::fill_n (hopDifferences.get(), keptHops * (lags + 1), 0.0);
        std::fill_n (hopMoments.get(), keptHops * 2, 0.0);
    }
}

void CausalYin::takeHop (const DecimatingFront& front) noexcept
{
    // The hop just completed: its values and the lags before them, newest
    // first, and its share of the difference function, kept for as long as
    // the longest window holds it.
    const auto values = hop + lags;
    auto* const recent = newestFirst.get();

    // The ring holds the newest `writeIndex` values at its start and the
    // older ones at its end.
    const auto& ring = front.getRing();
    const auto writeIndex = front.getWriteIndex();
    const auto fromStart = std::min (values, writeIndex);
    std::reverse_copy (ring.begin() + (writeIndex - fromStart), ring.begin() + writeIndex, recent);
    std::reverse_copy (ring.end() - (values - fromStart), ring.end(), recent + fromStart);

    const auto row = (std::size_t) (hopsDone % keptHops);
    hopDifferences[row * (std::size_t) (lags + 1)] = 0.0;
    sumHopDifferences (recent, hop, lags, partialSums.data(), hopDifferences.get() + row * (std::size_t) (lags + 1));
    double hopSum = 0.0, hopSquares = 0.0;

    for (int a = 0; a < hop; ++a)
    {
        hopSum += (double) recent[a];
        hopSquares += (double) recent[a] * (double) recent[a];
    }

    hopMoments[2 * row] = hopSum;
    hopMoments[2 * row + 1] = hopSquares;
    ++hopsDone;

    // Where the signal starts after silence, the window's first values are
    // compared with the silence before them: those comparisons hold nothing
    // but the values' own energy, which grows with the lag and pulls the
    // dip towards shorter lags (a sharp first estimate). They are taken out
    // again, from the energies of the values since the start. A hop 30 dB
    // above the one before starts the signal too: next to it, what came
    // before (a room's noise) is as good as silence.
    const auto hopMeanSquare = hopSquares / (double) hop;
    const auto startsAfterQuiet = hopMeanSquare > 1000.0 * previousHopMeanSquare;
    previousHopMeanSquare = hopMeanSquare;

    if (hopMeanSquare < silentMeanSquare || startsAfterQuiet)
        valuesSinceOnset = 0;

    if (hopMeanSquare >= silentMeanSquare)
    {
        // This hop's values, oldest first, from the first that stands out
        // (the start falls anywhere in its hop), their energies kept while
        // they are among the first lags + 1.
        const auto quietSquare = std::max (silentMeanSquare, 1e-3 * hopMeanSquare);

        for (int a = hop - 1; a >= 0; --a)
        {
            const auto square = (double) recent[a] * (double) recent[a];

            if (valuesSinceOnset == 0 && square < quietSquare)
                continue;

            if (valuesSinceOnset <= lags)
                onsetEnergy[(std::size_t) valuesSinceOnset + 1] = onsetEnergy[(std::size_t) valuesSinceOnset] + square;

            valuesSinceOnset = std::min<std::int64_t> (valuesSinceOnset + 1, std::int64_t { 1 } << 30);
        }
    }
}

PitchEstimate CausalYin::analyseWith (const DecimatingFront& front, std::int32_t rangeIndex, bool directSums) noexcept
{
    takeHop (front);
    const auto decimatedRate = front.getDecimatedRate();

    // The window: the newest hops, as many as the range's two periods need;
    // while a pitch is held, two of its periods (at least 10 ms), so a new
    // note sung legato fills the window sooner.
    auto limits = LagLimits::causal (decimatedRate, rangeIndex, hop);

    if (heldPeriod > 0.0)
    {
        const auto shortest = std::max (2.0 * heldPeriod, 0.010 * decimatedRate);
        limits.windowLength = std::min (limits.windowLength, (std::int32_t) std::ceil (shortest / hop) * hop);
    }

    const auto hopsInWindow = limits.windowLength / hop;
    double sum = 0.0, squares = 0.0;

    for (int h = 0; h < hopsInWindow; ++h)
    {
        const auto r = (std::size_t) ((hopsDone - 1 - h + keptHops) % keptHops);
        sum += hopMoments[2 * r];
        squares += hopMoments[2 * r + 1];
    }

    // The same level gate as whole frames, on the window's mean square about its mean.
    const auto count = (double) limits.windowLength;
    const auto mean = sum / count;

    if (squares / count - mean * mean < silentMeanSquare)
    {
        heldPeriod = 0.0;
        return {};
    }

    auto& difference = yin.difference;
    const auto windowLags = (std::size_t) limits.maxLag + 1;
    std::fill_n (difference.begin(), windowLags + 1, 0.0);

    if (directSums)
    {
        // Each lag's sum over the window straight from the stored values,
        // newest first: every value compared with the one lag before it.
        const auto& ring = front.getRing();
        const auto writeIndex = front.getWriteIndex();
        const auto valueBack = [&ring, writeIndex] (int j) noexcept
        {
            constexpr auto length = DecimatingFront::ringLength;
            return (double) ring[(std::size_t) ((writeIndex - 1 - j + 2 * length) % length)];
        };

        for (std::size_t lag = 0; lag <= windowLags; ++lag)
            for (int j = 0; j < limits.windowLength; ++j)
            {
                const auto d = valueBack (j) - valueBack (j + (int) lag);
                difference[lag] += d * d;
            }
    }
    else
    {
        for (int h = 0; h < hopsInWindow; ++h)
        {
            const auto r = (std::size_t) ((hopsDone - 1 - h + keptHops) % keptHops);
            addRow (hopDifferences.get() + r * (std::size_t) (lags + 1), difference.data(), windowLags + 1);
        }
    }

    const auto lastWithEvidence = meanOverEvidence (limits);
    auto estimate = yin.pick (limits, decimatedRate);

    if (estimate.voiced && 1.25 * decimatedRate / estimate.hz > (double) lastWithEvidence)
        estimate = {};

    heldPeriod = estimate.voiced ? decimatedRate / estimate.hz : 0.0;
    return estimate;
}

std::int64_t CausalYin::meanOverEvidence (const LagLimits& limits) noexcept
{
    // Each lag's sum as a mean over the comparisons that hold evidence: those
    // within the window whose earlier value is not before the start. A lag
    // compared over less than half its own length (and less than the whole
    // window) holds none yet, and counts as no dip (its mean equals the mean
    // of the shorter lags'). A dip is only taken once the lags a quarter
    // beyond it hold evidence too: at the edge of the evidence the deepest
    // point is the edge, short of the period.
    auto& difference = yin.difference;
    const auto windowLags = (std::size_t) limits.maxLag + 1;
    const auto window = (std::int64_t) limits.windowLength;
    const auto since = valuesSinceOnset;
    auto lastWithEvidence = std::numeric_limits<std::int64_t>::max();   // every lag, unless one lacks it

    if (since >= window + (std::int64_t) windowLags)
    {
        const auto perComparison = 1.0 / (double) window;

        for (std::size_t lag = 1; lag <= windowLags; ++lag)
            difference[lag] *= perComparison;

        return lastWithEvidence;
    }

    const auto firstInWindow = std::max<std::int64_t> (0, since - window);   // values since the start before the window
    double running = 0.0;

    for (std::size_t lag = 1; lag <= windowLags; ++lag)
    {
        const auto tau = (std::int64_t) lag;
        const auto compared = std::min (window, since - tau);

        if (2 * compared >= tau || compared == window)
        {
            const auto touched = std::min (tau, since);   // values since the start compared with silence
            const auto excess = touched > firstInWindow ? onsetEnergy[(std::size_t) touched] - onsetEnergy[(std::size_t) firstInWindow] : 0.0;
            difference[lag] = std::max (0.0, difference[lag] - excess) / (double) compared;
        }
        else
        {
            difference[lag] = lag > 1 ? running / (double) (lag - 1) : 1.0;
            lastWithEvidence = std::min (lastWithEvidence, tau - 1);
        }

        running += difference[lag];
    }

    return lastWithEvidence;
}

} // namespace korvane
