#include "DecimatingFront.h"

#include <algorithm>
#include <cmath>

namespace korvane
{

void DecimatingFront::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    decimationFactor = std::max (1, (std::int32_t) std::floor (sampleRate / 12000.0));
    decimatedRate = sampleRate / (double) decimationFactor;

    // Fourth-order Butterworth as two sections; the divisors are 2Q for
    // Q = 0.5411961 and Q = 1.3065630.
    const auto cutoff = std::min (0.2 * sampleRate, 2400.0);
    std::array<Biquad, 2> sections {};
    sections[0].setLowPass (cutoff, sampleRate, 1.0823922002);
    sections[1].setLowPass (cutoff, sampleRate, 2.61312593);
    filter.prepare (sections, decimationFactor);
    reset();
}

void DecimatingFront::setAnalysisTimes (std::int32_t first, std::int32_t newHop) noexcept
{
    firstAnalysis = first;
    hop = newHop;
    reset();
}

void DecimatingFront::reset() noexcept
{
    ring.fill (0.0f);
    writeIndex = 0;
    pendingCount = 0;
    nextAnalysis = firstAnalysis;
    sinceAnalysis = 0;
    filter.reset();
}

int DecimatingFront::pushSamples (const double* x, int count, bool& analysisDue) noexcept
{
    // Analyses fall due at whole numbers of blocks, so always at the end of one.
    constexpr int groups = DecimatingFilter::groupsPerBlock;
    static_assert (ringLength % groups == 0);
    const auto blockLength = groups * decimationFactor;
    int taken = 0;
    analysisDue = false;

    // First the rest of a block begun in an earlier call.
    if (pendingCount > 0)
    {
        const auto n = std::min (count, blockLength - pendingCount);
        std::copy_n (x, n, pending.begin() + pendingCount);
        pendingCount += n;
        taken = n;

        if (pendingCount < blockLength)
            return taken;

        pendingCount = 0;
        float values[groups];
        filter.processBlocks (pending.data(), 1, values);

        if (storeDecimated (values, groups))
        {
            analysisDue = true;
            return taken;
        }
    }

    // Whole blocks straight from the caller's samples, up to the next analysis.
    while (count - taken >= blockLength)
    {
        constexpr int batch = 32;
        float values[batch * groups];
        const auto blocks = std::min ({ (count - taken) / blockLength, valuesUntilAnalysis() / groups, batch });
        filter.processBlocks (x + taken, blocks, values);
        taken += blocks * blockLength;

        if (storeDecimated (values, blocks * groups))
        {
            analysisDue = true;
            return taken;
        }
    }

    // The start of a block the next call completes.
    std::copy_n (x + taken, count - taken, pending.begin());
    pendingCount = count - taken;
    return count;
}

bool DecimatingFront::storeDecimated (const float* values, int n) noexcept
{
    const auto firstPart = std::min (n, ringLength - writeIndex);
    std::copy_n (values, firstPart, ring.begin() + writeIndex);
    std::copy_n (values + firstPart, n - firstPart, ring.begin());
    writeIndex = (writeIndex + n) & (ringLength - 1);
    sinceAnalysis += n;

    if (sinceAnalysis < nextAnalysis)
        return false;

    sinceAnalysis = 0;
    nextAnalysis = hop;
    return true;
}

} // namespace korvane
