#include "EpochSearch.h"
#include "RangeLimits.h"
#include "VectorClones.h"
#include "VectorKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace korvane
{

void RingView::copy (std::int64_t start, std::size_t count, double* destination) const noexcept
{
    const auto begin = (std::size_t) (start & (size - 1));
    const auto firstPart = std::min (count, (std::size_t) size - begin);
    std::copy_n (samples + begin, firstPart, destination);
    std::copy_n (samples, count - firstPart, destination + firstPart);
}

const double* RingView::contiguous (std::int64_t start, std::size_t count, double* scratch) const noexcept
{
    const auto begin = (std::size_t) (start & (size - 1));

    if (begin + count <= (std::size_t) size)
        return samples + begin;

    copy (start, count, scratch);
    return scratch;
}

namespace
{
    /** Candidates are correlated side by side in vectors of this many. */
    constexpr std::size_t candidateBlock = 8;

    /** Above this many products (period values times candidates) the
        candidates are correlated by FFT instead. */
    constexpr std::size_t transformWork = 40000;

    using kernels::correlateAll;

#if KORVANE_HAS_VECTOR_VERSIONS
    KORVANE_TARGET_AVX512
    void correlateCandidates (const double* pattern, const double* span, std::size_t length, std::size_t count, double* products) noexcept
    {
        correlateAll<double, 64> (pattern, span, length, count, products);
    }

    KORVANE_TARGET_AVX2
    void correlateCandidates (const double* pattern, const double* span, std::size_t length, std::size_t count, double* products) noexcept
    {
        correlateAll<double, 32> (pattern, span, length, count, products);
    }

    KORVANE_TARGET_AVX512
    void correlateCandidates (const float* pattern, const float* span, std::size_t length, std::size_t count, float* products) noexcept
    {
        correlateAll<float, 64> (pattern, span, length, count, products);
    }

    KORVANE_TARGET_AVX2
    void correlateCandidates (const float* pattern, const float* span, std::size_t length, std::size_t count, float* products) noexcept
    {
        correlateAll<float, 32> (pattern, span, length, count, products);
    }
#endif

    KORVANE_TARGET_BASE
    void correlateCandidates (const double* pattern, const double* span, std::size_t length, std::size_t count, double* products) noexcept
    {
        correlateAll<double, 16> (pattern, span, length, count, products);
    }

    KORVANE_TARGET_BASE
    void correlateCandidates (const float* pattern, const float* span, std::size_t length, std::size_t count, float* products) noexcept
    {
        correlateAll<float, 16> (pattern, span, length, count, products);
    }

    /** The widest vector of floats any version uses: the single-precision
        screen rounds its candidates up to a whole one. */
    constexpr std::size_t widestFloatLanes = 16;

    KORVANE_WIDE_VECTOR_CLONES
    void toSingle (const double* __restrict values, float* __restrict singles, std::size_t count) noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            singles[i] = (float) values[i];
    }

    /** Sum of squares, in eight independent partial sums. */
    [[gnu::always_inline]] inline double energyOf (const double* __restrict values, std::size_t count) noexcept
    {
        double partial[8] {};
        std::size_t i = 0;

        for (; i + 8 <= count; i += 8)
            for (std::size_t lane = 0; lane < 8; ++lane)
                partial[lane] += values[i + lane] * values[i + lane];

        for (; i < count; ++i)
            partial[0] += values[i] * values[i];

        return ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
    }

    /** Each candidate's energy, slid along from the one before, and the
        previous period's energy (returned). */
    KORVANE_WIDE_VECTOR_CLONES
    double slideEnergies (const double* __restrict previousPeriod, const double* __restrict span, std::size_t length,
                          std::size_t count, double* __restrict energies) noexcept
    {
        auto energy = energyOf (span, length);

        for (std::size_t j = 0; j < count; ++j)
        {
            energies[j] = energy;

            if (j + 1 < count)
                energy += span[j + length] * span[j + length] - span[j] * span[j];
        }

        return energyOf (previousPeriod, length);
    }

    /** A candidate's products as its similarity: divided by the square root
        of its energy times the previous period's. */
    inline double similarityOf (double products, double previousEnergy, double energy) noexcept
    {
        return products / std::sqrt (previousEnergy * energy + 1e-30);
    }

    KORVANE_WIDE_VECTOR_CLONES
    void normaliseSimilarities (double* __restrict similarities, const double* __restrict energies, double previousEnergy,
                                std::size_t count) noexcept
    {
        for (std::size_t j = 0; j < count; ++j)
            similarities[j] = similarityOf (similarities[j], previousEnergy, energies[j]);
    }

    KORVANE_WIDE_VECTOR_CLONES
    void screenSimilarities (const float* __restrict products, const double* __restrict energies, double previousEnergy,
                             std::size_t count, double* __restrict similarities) noexcept
    {
        for (std::size_t j = 0; j < count; ++j)
            similarities[j] = similarityOf ((double) products[j], previousEnergy, energies[j]);
    }

    /** The geometry of one search: around the previous epoch moved on by the
        whole number of periods nearest to the mark. */
    struct Search
    {
        std::int64_t expected;   // where the previous epoch's point of the waveform should recur
        std::int64_t previous;   // the previous epoch's nearest sample
        std::int64_t reach;      // candidates expected +- reach
        std::int64_t half;       // each comparison spans +- half around the two points

        Search (double markPosition, double period, double previousEpoch) noexcept
            : expected ((std::int64_t) std::round (previousEpoch + std::round ((markPosition - previousEpoch) / period) * period)),
              previous ((std::int64_t) std::round (previousEpoch)),
              reach ((std::int64_t) std::ceil (EpochSearch::matchReach * period)),
              half ((std::int64_t) std::ceil (EpochSearch::matchHalfSpan * period))
        {
        }

        /** The refined epoch from the best candidate and the similarities on
            either side of it, keeping the previous epoch's fraction. */
        double epochFor (std::int64_t best, double before, double at, double after, double previousEpoch) const noexcept
        {
            const auto curvature = before - 2.0 * at + after;
            const auto shift = curvature < -1e-14 ? std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
            return (double) best + shift + (previousEpoch - (double) previous);
        }
    };

    /** Candidates of a search, one more on each side of the searched range
        for the refinement, padded to whole blocks. */
    std::size_t paddedCandidates (double period) noexcept
    {
        const auto count = 2 * (std::size_t) std::ceil (EpochSearch::matchReach * period) + 3;
        return (count + candidateBlock - 1) / candidateBlock * candidateBlock;
    }
} // namespace

void EpochSearch::prepare (double sampleRate)
{
    // Room for the longest period's comparison: the candidates' products
    // and energies, then copies of the previous period (2 ceil(P/2) + 1
    // values) and of the candidates' span for when they wrap the ring.
    const auto longestPeriod = sampleRate / lowestDetectableHz;
    const auto length = 2 * (std::size_t) std::ceil (matchHalfSpan * longestPeriod) + 1;
    const auto candidates = paddedCandidates (longestPeriod);
    const auto capacity = 2 * candidates + length + (candidates + length);

    if (capacity > scratchCapacity)
    {
        scratch = std::make_unique<double[]> (capacity);
        scratchCapacity = capacity;
    }

    // The single-precision screen's copies: the previous period, the span
    // for the candidates rounded up to the widest vector, and their products.
    const auto screenCandidates = (candidates + widestFloatLanes - 1) / widestFloatLanes * widestFloatLanes;
    const auto singleCapacity = length + (screenCandidates + length) + screenCandidates;

    if (singleCapacity > singleScratchCapacity)
    {
        singleScratch = std::make_unique<float[]> (singleCapacity);
        singleScratchCapacity = singleCapacity;
    }

    transformSpan = (int) (candidates + length);
}

double EpochSearch::findLargestSample (const RingView& ring, std::int64_t centre, double period) noexcept
{
    const auto reach = (std::int64_t) std::ceil (largestSampleReach * period);
    const auto first = std::max<std::int64_t> (1, centre - reach);
    const auto last = centre + reach;

    auto best = -1e30;
    std::int64_t peak = 0;

    for (auto index = first; index <= last; ++index)
    {
        const auto value = ring.at (index);

        if (value > best)
        {
            best = value;
            peak = index;
        }
    }

    if (peak <= 0)
        return (double) centre;

    const auto before = ring.at (peak - 1);
    const auto at = ring.at (peak);
    const auto after = ring.at (peak + 1);
    const auto curvature = before - 2.0 * at + after;

    if (curvature < -1e-14)
        return (double) peak + std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5);

    return (double) peak;
}

double EpochSearch::findMatchingReference (const RingView& ring, double markPosition, double period, double previousEpoch) noexcept
{
    const Search search (markPosition, period, previousEpoch);

    // Normalised cross-correlation of the period around the previous epoch
    // with the period around candidate c.
    const auto similarity = [&] (std::int64_t c) noexcept
    {
        double products = 0.0, previousEnergy = 0.0, candidateEnergy = 0.0;

        for (auto u = -search.half; u <= search.half; ++u)
        {
            const auto p = ring.at (search.previous + u);
            const auto q = ring.at (c + u);
            products += p * q;
            previousEnergy += p * p;
            candidateEnergy += q * q;
        }

        return products / std::sqrt (previousEnergy * candidateEnergy + 1e-30);
    };

    auto best = search.expected - search.reach;
    auto bestSimilarity = similarity (best);

    for (auto c = best + 1; c <= search.expected + search.reach; ++c)
    {
        const auto value = similarity (c);

        if (value > bestSimilarity)
        {
            bestSimilarity = value;
            best = c;
        }
    }

    return search.epochFor (best, similarity (best - 1), bestSimilarity, similarity (best + 1), previousEpoch);
}

bool EpochSearch::screenInSingle (const double* previousPeriod, const double* span, std::size_t length, std::size_t count,
                                  const double* energies, double previousEnergy, double* similarities, std::size_t& best) noexcept
{
    // Single precision is exact enough only with no value near its
    // underflow; a search over (near) silence is left to the double sums.
    constexpr double leastEnergy = 1e-20;

    if (previousEnergy < leastEnergy || *std::min_element (energies, energies + count) < leastEnergy)
        return false;

    // Twice the candidates per vector in single precision. A similarity
    // screened this way is within `bound` of the double one: each sum of
    // n products carries at most (n + 3) 2^-24 of the sum of their
    // magnitudes in rounding (the inputs' conversion included), and that sum
    // is at most sqrt(previousEnergy * energy), the denominator (taken twice
    // over here for margin).
    const auto rounded = (count + widestFloatLanes - 1) / widestFloatLanes * widestFloatLanes;
    auto* const pattern = singleScratch.get();
    auto* const candidates = pattern + length;
    auto* const products = candidates + rounded + length - 1;

    toSingle (previousPeriod, pattern, length);
    toSingle (span, candidates, count + length - 1);
    std::fill (candidates + count + length - 1, candidates + rounded + length - 1, 0.0f);
    correlateCandidates (pattern, candidates, length, count, products);

    screenSimilarities (products, energies, previousEnergy, count, similarities);
    auto screenedBest = -std::numeric_limits<double>::infinity();

    for (std::size_t j = 1; j + 1 < count; ++j)
        screenedBest = std::max (screenedBest, similarities[j]);

    // The candidates that could still be the best (and their neighbours, for
    // the refinement) are summed again in double by the double kernel, whose
    // lanes sum each candidate alone: the same values, bit for bit, as
    // summing them all. The others are below the best by more than the
    // screen's error and cannot be chosen, so the choice and the similarities
    // the refinement uses are those of the double sums. The stretch is taken
    // in whole blocks of eight, which the span is padded to.
    const auto bound = (double) (length + 8) * 0x1p-23;
    const auto threshold = screenedBest - 2.0 * bound;
    std::size_t firstClose = count, lastClose = 0;

    for (std::size_t j = 1; j + 1 < count; ++j)
        if (similarities[j] >= threshold)
            firstClose = std::min (firstClose, j), lastClose = j;

    if (firstClose == count)   // nothing comparable (not a number somewhere): the double sums decide
        return false;

    const auto from = (firstClose - 1) / candidateBlock * candidateBlock;
    const auto to = (lastClose + 2 + candidateBlock - 1) / candidateBlock * candidateBlock;
    correlateCandidates (previousPeriod, span + from, length, to - from, similarities + from);
    normaliseSimilarities (similarities + from, energies + from, previousEnergy, std::min (to, count) - from);

    best = std::max<std::size_t> (from, 1);

    for (auto j = best + 1; j < to && j + 1 < count; ++j)
        if (similarities[j] > similarities[best])
            best = j;

    return true;
}

double EpochSearch::findMatching (const RingView& ring, double markPosition, double period, double previousEpoch,
                                  Correlator& correlator) noexcept
{
    const Search search (markPosition, period, previousEpoch);
    const auto length = (std::size_t) (2 * search.half + 1);

    // Candidate j is sample first + j.
    const auto first = search.expected - search.reach - 1;
    const auto count = (std::size_t) (2 * search.reach + 3);
    const auto padded = (count + candidateBlock - 1) / candidateBlock * candidateBlock;
    const auto spanLength = count + length - 1;

    // The two stretches of input, read in place unless they wrap the ring.
    auto* const similarities = scratch.get();
    auto* const energies = similarities + padded;
    const auto* previousPeriod = ring.contiguous (search.previous - search.half, length, energies + padded);
    const auto* span = ring.contiguous (first - search.half, padded + length - 1, energies + padded + length);

    const auto previousEnergy = slideEnergies (previousPeriod, span, length, count, energies);
    std::size_t best = 1;

    if (length * count > transformWork && correlator.canCorrelate ((int) spanLength))
    {
        correlator.correlate (previousPeriod, (int) length, span, (int) spanLength, (int) count, similarities);
        normaliseSimilarities (similarities, energies, previousEnergy, count);

        for (std::size_t j = 2; j + 1 < count; ++j)
            if (similarities[j] > similarities[best])
                best = j;
    }
    else if (! screenInSingle (previousPeriod, span, length, count, energies, previousEnergy, similarities, best))
    {
        correlateCandidates (previousPeriod, span, length, count, similarities);
        normaliseSimilarities (similarities, energies, previousEnergy, count);

        for (std::size_t j = 2; j + 1 < count; ++j)
            if (similarities[j] > similarities[best])
                best = j;
    }

    return search.epochFor (first + (std::int64_t) best, similarities[best - 1], similarities[best],
                            similarities[best + 1], previousEpoch);
}

} // namespace korvane
