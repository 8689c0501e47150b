#include "DecimatingFilter.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

void DecimatingFilter::prepare (const std::array<Biquad, 2>& newSections, int newFactor) noexcept
{
    sections = newSections;
    factor = std::clamp (newFactor, 1, largestFactor);
    columns.fill (0.0);

    // The group's linear map, found by running the sections sample by sample
    // from each unit state with no input, and from rest with each unit input.
    const auto runGroup = [this] (int stateIndex, int inputIndex, double* column) noexcept
    {
        auto first = sections[0], second = sections[1];
        double initial[4] {};
        if (stateIndex >= 0)
            initial[stateIndex] = 1.0;
        first.z1 = initial[0], first.z2 = initial[1], second.z1 = initial[2], second.z2 = initial[3];

        double sum = 0.0;
        for (int k = 0; k < factor; ++k)
            sum += second.process (first.process (k == inputIndex ? 1.0 : 0.0));

        column[0] = first.z1, column[1] = first.z2, column[2] = second.z1, column[3] = second.z2;
        column[4] = sum;
    };

    for (int i = 0; i < 4; ++i)
        runGroup (i, -1, columns.data() + lanes * i);

    for (int j = 0; j < factor; ++j)
        runGroup (-1, j, columns.data() + lanes * (4 + j));

    reset();
}

void DecimatingFilter::reset() noexcept
{
    state.fill (0.0);

    for (auto& section : sections)
        section.z1 = section.z2 = 0.0;
}

namespace
{
    using DoubleVector = double __attribute__ ((vector_size (64)));

    /** Runs groups through the group map, the state kept in a vector
        register from one group to the next. The input terms are summed in
        two chains and apart from the state terms, so that little of the
        work waits for the previous group. sums[g] receives lane 4 of the
        state after group g: the sum of its filtered values. */
    KORVANE_WIDE_VECTOR_CLONES
    void applyGroupMap (const double* __restrict columns, double* __restrict state, const double* __restrict inputs,
                        int factor, int groups, double* __restrict sums) noexcept
    {
        DoubleVector stateColumn[4], current;
        for (int i = 0; i < 4; ++i)
            std::memcpy (&stateColumn[i], columns + 8 * i, sizeof (stateColumn[i]));
        std::memcpy (&current, state, sizeof (current));

        for (int g = 0; g < groups; ++g, inputs += factor)
        {
            DoubleVector evenInputs {}, oddInputs {};
            int j = 0;

            for (; j + 1 < factor; j += 2)
            {
                DoubleVector even, odd;
                std::memcpy (&even, columns + 8 * (4 + j), sizeof (even));
                std::memcpy (&odd, columns + 8 * (5 + j), sizeof (odd));
                evenInputs += even * inputs[j];
                oddInputs += odd * inputs[j + 1];
            }

            if (j < factor)
            {
                DoubleVector last;
                std::memcpy (&last, columns + 8 * (4 + j), sizeof (last));
                evenInputs += last * inputs[j];
            }

            const auto fromState = (stateColumn[0] * current[0] + stateColumn[1] * current[1])
                                 + (stateColumn[2] * current[2] + stateColumn[3] * current[3]);
            current = fromState + (evenInputs + oddInputs);
            sums[g] = current[4];
        }

        std::memcpy (state, &current, sizeof (current));
    }
} // namespace

double DecimatingFilter::processGroup (const double* inputs) noexcept
{
    if (factor == 1)
        return sections[1].process (sections[0].process (inputs[0]));

    double sum = 0.0;
    applyGroupMap (columns.data(), state.data(), inputs, factor, 1, &sum);
    return sum;
}

void DecimatingFilter::processGroups (const double* inputs, int groups, float* means) noexcept
{
    if (factor == 1)
    {
        for (int g = 0; g < groups; ++g)
            means[g] = (float) sections[1].process (sections[0].process (inputs[g]));
        return;
    }

    // In batches, so the sums stay in a small buffer on the stack.
    constexpr int batch = 64;
    double sums[batch];

    for (int done = 0; done < groups; done += batch)
    {
        const auto n = std::min (batch, groups - done);
        applyGroupMap (columns.data(), state.data(), inputs + done * factor, factor, n, sums);

        for (int g = 0; g < n; ++g)
            means[done + g] = (float) (sums[g] / (double) factor);
    }
}

} // namespace korvane
