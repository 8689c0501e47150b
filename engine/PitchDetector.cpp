#include "PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace korvane
{

void Biquad::setLowPass (double fc, double fs, double qTimesTwo) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const auto omega = 2.0 * pi * fc / fs;
    const auto c = std::cos (omega);
    const auto s = std::sin (omega);
    const auto alpha = s / qTimesTwo;
    const auto k = 1.0 / (1.0 + alpha);

    b0 = k * (1.0 - c) / 2.0;
    b1 = k * (1.0 - c);
    b2 = b0;
    a1 = -2.0 * c * k;
    a2 = k * (1.0 - alpha);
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

void PitchDetector::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    decimationFactor = std::max (1, (std::int32_t) std::floor (sampleRate / 12000.0));
    decimatedRate = sampleRate / (double) decimationFactor;

    // Fourth-order Butterworth as two sections; the divisors are 2Q for
    // Q = 0.5411961 and Q = 1.3065630.
    const auto cutoff = std::min (0.2 * sampleRate, 2400.0);
    sections[0].setLowPass (cutoff, sampleRate, 1.0823922002);
    sections[1].setLowPass (cutoff, sampleRate, 2.61312593);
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
    decimationPhase = 0;
    decimationSum = 0.0;

    for (auto& section : sections)
        section.z1 = section.z2 = 0.0;
}

double PitchDetector::prepareFrame() noexcept
{
    double sum = 0.0;

    for (int j = 0; j < frameLength; ++j)
    {
        const auto value = decimatedRing[(std::size_t) ((writeIndex + j) & (frameLength - 1))];
        frameBuffer[(std::size_t) j] = value;
        sum += (double) value;
    }

    const auto mean = (float) (sum * (1.0 / frameLength));
    double sumOfSquares = 0.0;

    for (auto& value : frameBuffer)
    {
        value -= mean;
        sumOfSquares += (double) (value * value);
    }

    return sumOfSquares * (1.0 / frameLength);
}

void PitchDetector::computeDifference (const LagLimits& limits) noexcept
{
    const auto* frame = frameBuffer.data();
    normalisedDifference[0] = 1.0;
    double runningSum = 0.0;

    for (int lag = 1; lag <= limits.maxLag; ++lag)
    {
        double d = 0.0;

        for (int k = 0; k < limits.windowLength; ++k)
        {
            const auto delta = (double) (frame[k] - frame[k + lag]);
            d += delta * delta;
        }

        difference[(std::size_t) lag] = d;
        runningSum += d;
        normalisedDifference[(std::size_t) lag] = runningSum > 1e-18 ? (double) lag * d / runningSum : 1.0;
    }
}

void PitchDetector::analyse (std::int32_t rangeIndex) noexcept
{
    const auto limits = LagLimits::compute (decimatedRate, rangeIndex);
    const auto meanSquare = prepareFrame();

    detectedHz = 0.0;
    confidence = 0.0;
    voiced = false;

    // About -70 dBFS RMS: below this the frame counts as silence, however periodic.
    if (meanSquare < 1e-7)
        return;

    computeDifference (limits);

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
