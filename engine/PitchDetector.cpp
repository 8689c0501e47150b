#include "PitchDetector.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace korvane
{

namespace
{
    /** Sum of eight partial sums, in a fixed order. */
    inline double combine (const double* partial) noexcept
    {
        return ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
    }

    /** The frame in time order with its mean removed, as the detector's
        float frame and as the transform's inputs (the whole frame as the
        span, its first `window` values zero-padded as the pattern), with
        the frame's mean square and the window's energy. Every sum is kept in
        eight partial sums, value i in sum i mod 8; each pass is a plain loop
        over eight lanes without conditions, so that it vectorises. */
    KORVANE_WIDE_VECTOR_CLONES
    void prepareTransformFrame (const float* __restrict ring, int writeIndex, int window, float* __restrict frame,
                                double* __restrict span, double* __restrict pattern,
                                double& meanSquare, double& windowEnergy) noexcept
    {
        constexpr int length = PitchDetector::frameLength;

        // Oldest sample first: the ring from the write position on, then its start.
        std::copy_n (ring + writeIndex, length - writeIndex, frame);
        std::copy_n (ring, writeIndex, frame + (length - writeIndex));

        double partial[8] {};
        for (int k = 0; k < length; k += 8)
            for (int lane = 0; lane < 8; ++lane)
                partial[lane] += (double) frame[k + lane];

        const auto mean = (float) (combine (partial) * (1.0 / length));
        double squares[8] {};

        for (int k = 0; k < length; k += 8)
            for (int lane = 0; lane < 8; ++lane)
            {
                const auto value = frame[k + lane] - mean;
                frame[k + lane] = value;
                span[k + lane] = (double) value;
                squares[lane] += (double) (value * value);
            }

        meanSquare = combine (squares) * (1.0 / length);

        // The window's energy over the whole blocks inside it, then the
        // block it ends in (adding nothing for the values past its end).
        double windowSquares[8] {};
        const auto wholeBlocks = window / 8 * 8;

        for (int k = 0; k < wholeBlocks; k += 8)
            for (int lane = 0; lane < 8; ++lane)
                windowSquares[lane] += span[k + lane] * span[k + lane];

        for (int i = wholeBlocks; i < window; ++i)
            windowSquares[i - wholeBlocks] += span[i] * span[i];

        windowEnergy = combine (windowSquares);

        std::copy_n (span, window, pattern);
        std::fill (pattern + window, pattern + length, 0.0);
    }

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
} // namespace

PitchDetector::PitchDetector() = default;
PitchDetector::~PitchDetector() = default;
PitchDetector::PitchDetector (PitchDetector&&) noexcept = default;
PitchDetector& PitchDetector::operator= (PitchDetector&&) noexcept = default;

int PitchDetector::pushSamples (const double* x, int count, bool& analysisDue) noexcept
{
    // Hops and frames are whole numbers of blocks, so an analysis always
    // falls due at the end of one.
    static_assert (hopLength % DecimatingFilter::groupsPerBlock == 0 && frameLength % DecimatingFilter::groupsPerBlock == 0);
    constexpr int groups = DecimatingFilter::groupsPerBlock;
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

bool PitchDetector::storeDecimated (const float* values, int n) noexcept
{
    // Callers never pass more than are due before the next analysis.
    const auto firstPart = std::min (n, frameLength - writeIndex);
    std::copy_n (values, firstPart, decimatedRing.begin() + writeIndex);
    std::copy_n (values + firstPart, n - firstPart, decimatedRing.begin());
    writeIndex = (writeIndex + n) & (frameLength - 1);

    if (causal)
    {
        hopCounter += n;

        if (hopCounter < hop)
            return false;

        hopCounter = 0;
        return true;
    }

    const auto wasFilling = fillCount < frameLength;
    fillCount = std::min (frameLength, fillCount + n);
    hopCounter += n;

    if (fillCount == frameLength && (wasFilling || hopCounter >= hopLength))
    {
        hopCounter = 0;
        return true;
    }

    return false;
}

LagLimits LagLimits::compute (double decimatedRate, std::int32_t rangeIndex) noexcept
{
    const auto range = RangeLimits::forIndex (rangeIndex);
    LagLimits limits {};
    limits.lowHz = range.lowestHz;
    limits.highHz = std::min (0.25 * decimatedRate, range.highestHz);
    limits.minLag = std::max (2, (std::int32_t) std::floor (decimatedRate / limits.highHz));
    limits.maxLag = std::min ((std::int32_t) std::ceil (decimatedRate / limits.lowHz) + 1, 400);
    limits.windowLength = PitchDetector::frameLength - limits.maxLag;
    return limits;
}

LagLimits LagLimits::causal (double decimatedRate, std::int32_t rangeIndex, std::int32_t hop) noexcept
{
    auto limits = compute (decimatedRate, rangeIndex);
    const auto twoPeriods = 2 * (limits.maxLag - 1);
    limits.windowLength = (twoPeriods + hop - 1) / hop * hop;
    return limits;
}

void PitchDetector::prepareCausal (double newSampleRate, double hopSeconds, int largestSharedSpan)
{
    prepare (newSampleRate, largestSharedSpan);

    // Whole filter blocks between analyses, at least one.
    constexpr int groups = DecimatingFilter::groupsPerBlock;
    hop = groups * std::max (1, (std::int32_t) std::lround (hopSeconds * decimatedRate / groups));

    // The longest lags (the widest range's) and enough hops for the longest window.
    causalLags = 0;
    std::int32_t longestWindow = 0;

    for (std::int32_t range = 0; range < 4; ++range)
    {
        const auto limits = LagLimits::causal (decimatedRate, range, hop);
        causalLags = std::max (causalLags, limits.maxLag + 1);   // one past, for the parabola
        longestWindow = std::max (longestWindow, limits.windowLength);
    }

    keptHops = longestWindow / hop;
    hopDifferences = std::make_unique<double[]> ((std::size_t) (keptHops * (causalLags + 1)));
    hopMoments = std::make_unique<double[]> ((std::size_t) (keptHops * 2));
    newestFirst = std::make_unique<float[]> ((std::size_t) (hop + causalLags + 1));
    onsetEnergy = std::make_unique<double[]> ((std::size_t) (causalLags + 2));
    causal = true;
    reset();
}

void PitchDetector::prepare (double newSampleRate, int largestSharedSpan)
{
    causal = false;
    hop = hopLength;
    hopDifferences.reset();
    hopMoments.reset();
    newestFirst.reset();
    onsetEnergy.reset();
    correlator.prepare (std::max (frameLength, largestSharedSpan));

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

void PitchDetector::reset() noexcept
{
    decimatedRing.fill (0.0f);
    detectedHz = 0.0;
    confidence = 0.0;
    voiced = false;
    writeIndex = 0;
    fillCount = 0;
    hopCounter = 0;
    pendingCount = 0;
    filter.reset();
    hopsDone = 0;
    valuesSinceOnset = 0;
    previousHopMeanSquare = 0.0;
    heldPeriod = 0.0;

    if (causal)
    {
        std::fill_n (onsetEnergy.get(), causalLags + 2, 0.0);
        std::fill_n (hopDifferences.get(), keptHops * (causalLags + 1), 0.0);
        std::fill_n (hopMoments.get(), keptHops * 2, 0.0);
    }
}

double PitchDetector::prepareFrame() noexcept
{
    // Oldest sample first: the ring from the write position on, then its start.
    const auto tail = frameLength - writeIndex;
    std::copy_n (decimatedRing.begin() + writeIndex, tail, frameBuffer.begin());
    std::copy_n (decimatedRing.begin(), writeIndex, frameBuffer.begin() + tail);

    double sum = 0.0;
    for (const auto value : frameBuffer)
        sum += (double) value;

    const auto mean = (float) (sum * (1.0 / frameLength));
    double squares = 0.0;

    for (auto& value : frameBuffer)
    {
        value -= mean;
        squares += (double) (value * value);
    }

    return squares * (1.0 / frameLength);
}

double PitchDetector::directDifference (int lag, int windowLength) const noexcept
{
    const auto* frame = frameBuffer.data();
    double d = 0.0;

    for (int k = 0; k < windowLength; ++k)
    {
        const auto delta = (double) (frame[k] - frame[k + lag]);
        d += delta * delta;
    }

    return d;
}

void PitchDetector::computeDifferenceDirect (const LagLimits& limits) noexcept
{
    for (int lag = 1; lag <= limits.maxLag; ++lag)
        difference[(std::size_t) lag] = directDifference (lag, limits.windowLength);
}

void PitchDetector::computeDifferenceByTransform (const LagLimits& limits, double frameEnergy, double windowEnergy) noexcept
{
    // d(lag) = sum over the window of (x[k] - x[k+lag])^2
    //        = E(0) + E(lag) - 2 r(lag), with E(lag) the energy of the W values
    // starting at lag and r the cross-correlation of the first W values with
    // the frame, whose inputs are ready in the correlator.
    const auto window = limits.windowLength;
    const auto* frame = frameBuffer.data();
    correlator.correlateInputs (window, frameLength, limits.maxLag + 1, correlation.data());

    // The transform's rounding error scales with the energies involved, not
    // with d: where d comes out this close to zero it is no evidence of a
    // period (a silent head before a late onset makes it pure rounding
    // noise), so it is summed directly instead, as the reference does.
    const auto roundingFloor = 1e-12 * (windowEnergy + frameEnergy);
    auto lagEnergy = windowEnergy;

    for (int lag = 1; lag <= limits.maxLag; ++lag)
    {
        const auto leaving = (double) frame[lag - 1];
        const auto entering = (double) frame[lag - 1 + window];
        lagEnergy += entering * entering - leaving * leaving;
        const auto d = windowEnergy + lagEnergy - 2.0 * correlation[(std::size_t) lag];
        difference[(std::size_t) lag] = d > roundingFloor ? d : directDifference (lag, window);
    }
}

void PitchDetector::normaliseDifference (const LagLimits& limits) noexcept
{
    normalise (difference.data(), runningSums.data(), normalisedDifference.data(), limits.maxLag);
}

void PitchDetector::analyse (std::int32_t rangeIndex) noexcept
{
    if (causal)
        return analyseCausal (rangeIndex);

    analyseWith (rangeIndex, correlator.canCorrelate (frameLength));
}

void PitchDetector::analyseReference (std::int32_t rangeIndex) noexcept
{
    if (causal)
        return analyseCausal (rangeIndex, true);

    analyseWith (rangeIndex, false);
}

void PitchDetector::analyseWith (std::int32_t rangeIndex, bool useTransform) noexcept
{
    const auto limits = LagLimits::compute (decimatedRate, rangeIndex);
    double meanSquare = 0.0, windowEnergy = 0.0;

    if (useTransform)
    {
        const auto inputs = correlator.inputsFor (frameLength);
        prepareTransformFrame (decimatedRing.data(), writeIndex, limits.windowLength, frameBuffer.data(),
                               inputs.span, inputs.pattern, meanSquare, windowEnergy);
    }
    else
    {
        meanSquare = prepareFrame();
    }

    detectedHz = 0.0;
    confidence = 0.0;
    voiced = false;

    // About -70 dBFS RMS: below this the frame counts as silence, however periodic.
    if (meanSquare < 1e-7)
        return;

    if (useTransform)
        computeDifferenceByTransform (limits, meanSquare * frameLength, windowEnergy);
    else
        computeDifferenceDirect (limits);

    normaliseDifference (limits);
    pickPeriod (limits);
}

void PitchDetector::analyseCausal (std::int32_t rangeIndex, bool directSums) noexcept
{
    // The hop just completed: its values and the lags before them, newest
    // first, and its share of the difference function, kept for as long as
    // the longest window holds it.
    const auto values = hop + causalLags;
    auto* const recent = newestFirst.get();

    // The ring holds the newest `writeIndex` values at its start and the
    // older ones at its end.
    const auto fromStart = std::min (values, writeIndex);
    std::reverse_copy (decimatedRing.begin() + (writeIndex - fromStart), decimatedRing.begin() + writeIndex, recent);
    std::reverse_copy (decimatedRing.end() - (values - fromStart), decimatedRing.end(), recent + fromStart);

    const auto row = (std::size_t) (hopsDone % keptHops);
    hopDifferences[row * (std::size_t) (causalLags + 1)] = 0.0;
    sumHopDifferences (recent, hop, causalLags, partialSums.data(), hopDifferences.get() + row * (std::size_t) (causalLags + 1));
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
    constexpr double silentMeanSquare = 1e-7;
    const auto hopMeanSquare = hopSquares / (double) hop;
    const auto startsAfterQuiet = hopMeanSquare > 1000.0 * previousHopMeanSquare;
    previousHopMeanSquare = hopMeanSquare;

    if (hopMeanSquare < silentMeanSquare || startsAfterQuiet)
        valuesSinceOnset = 0;

    if (hopMeanSquare >= silentMeanSquare)
    {
        // This hop's values, oldest first, from the first that stands out
        // (the start falls anywhere in its hop), their energies kept while
        // they are among the first causalLags + 1.
        const auto quietSquare = std::max (silentMeanSquare, 1e-3 * hopMeanSquare);

        for (int a = hop - 1; a >= 0; --a)
        {
            const auto square = (double) recent[a] * (double) recent[a];

            if (valuesSinceOnset == 0 && square < quietSquare)
                continue;

            if (valuesSinceOnset <= causalLags)
                onsetEnergy[(std::size_t) valuesSinceOnset + 1] = onsetEnergy[(std::size_t) valuesSinceOnset] + square;

            valuesSinceOnset = std::min<std::int64_t> (valuesSinceOnset + 1, std::int64_t { 1 } << 30);
        }
    }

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

    detectedHz = 0.0;
    confidence = 0.0;
    voiced = false;

    // The same level gate as whole frames, on the window's mean square about its mean.
    const auto count = (double) limits.windowLength;
    const auto mean = sum / count;

    if (squares / count - mean * mean < silentMeanSquare)
    {
        heldPeriod = 0.0;
        return;
    }

    const auto lags = (std::size_t) limits.maxLag + 1;
    std::fill_n (difference.begin(), lags + 1, 0.0);

    if (directSums)
    {
        // Each lag's sum over the window straight from the stored values,
        // newest first: every value compared with the one lag before it.
        const auto valueBack = [this] (int j) noexcept
        {
            return (double) decimatedRing[(std::size_t) ((writeIndex - 1 - j + 2 * frameLength) % frameLength)];
        };

        for (std::size_t lag = 0; lag <= lags; ++lag)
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
            addRow (hopDifferences.get() + r * (std::size_t) (causalLags + 1), difference.data(), lags + 1);
        }
    }

    // Each lag's sum as a mean over the comparisons that hold evidence: those
    // within the window whose earlier value is not before the start. A lag
    // compared over less than half its own length (and less than the whole
    // window) holds none yet, and counts as no dip (its mean equals the mean
    // of the shorter lags'). A dip is only taken once the lags a quarter
    // beyond it hold evidence too: at the edge of the evidence the deepest
    // point is the edge, short of the period.
    const auto window = (std::int64_t) limits.windowLength;
    const auto since = valuesSinceOnset;
    auto lastWithEvidence = std::numeric_limits<std::int64_t>::max();   // every lag, unless one lacks it

    if (since >= window + (std::int64_t) lags)
    {
        const auto perComparison = 1.0 / (double) window;

        for (std::size_t lag = 1; lag <= lags; ++lag)
            difference[lag] *= perComparison;
    }
    else
    {
        const auto firstInWindow = std::max<std::int64_t> (0, since - window);   // values since the start before the window
        double running = 0.0;

        for (std::size_t lag = 1; lag <= lags; ++lag)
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
    }

    normaliseDifference (limits);
    pickPeriod (limits);

    if (voiced && 1.25 * decimatedRate / detectedHz > (double) lastWithEvidence)
    {
        detectedHz = 0.0;
        confidence = 0.0;
        voiced = false;
    }

    heldPeriod = voiced ? decimatedRate / detectedHz : 0.0;
}

void PitchDetector::pickPeriod (const LagLimits& limits) noexcept
{
    const auto* dPrime = normalisedDifference.data();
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
            return;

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
        return;

    const auto a = difference[(std::size_t) lag - 1];
    const auto b = difference[(std::size_t) lag];
    const auto c = difference[(std::size_t) lag + 1];
    const auto denominator = a - 2.0 * b + c;
    const auto shift = std::abs (denominator) > 1e-12 ? std::clamp (0.5 * (a - c) / denominator, -0.5, 0.5) : 0.0;

    const auto frequency = decimatedRate / ((double) lag + shift);

    if (frequency < limits.lowHz || frequency > limits.highHz)
        return;

    detectedHz = frequency;
    confidence = std::clamp (1.0 - dPrime[lag], 0.0, 1.0);
    voiced = true;
}

} // namespace korvane
