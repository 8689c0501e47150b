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

    // The block's linear map, found by running the sections sample by sample
    // from each unit state with no input, and from rest with each unit input.
    const auto blockLength = groupsPerBlock * factor;
    const auto runBlock = [this, blockLength] (int stateIndex, int inputIndex, double* column) noexcept
    {
        auto first = sections[0], second = sections[1];
        double initial[4] {};
        if (stateIndex >= 0)
            initial[stateIndex] = 1.0;
        first.z1 = initial[0], first.z2 = initial[1], second.z1 = initial[2], second.z2 = initial[3];

        for (int k = 0; k < blockLength; ++k)
            column[4 + k / factor] += second.process (first.process (k == inputIndex ? 1.0 : 0.0)) / (double) factor;

        column[0] = first.z1, column[1] = first.z2, column[2] = second.z1, column[3] = second.z2;
    };

    for (int i = 0; i < 4; ++i)
        runBlock (i, -1, columns.data() + lanes * i);

    for (int j = 0; j < blockLength; ++j)
        runBlock (-1, j, columns.data() + lanes * (4 + j));

    reset();
}

void DecimatingFilter::reset() noexcept
{
    state.fill (0.0);
}

namespace
{
    using DoubleVector = double __attribute__ ((vector_size (64)));

    /** Runs blocks through the block map, the state kept in a vector
        register from one block to the next. The input terms are summed in
        four chains and apart from the state terms, so that little of the
        work waits for the previous block. */
    KORVANE_WIDE_VECTOR_CLONES
    void applyBlockMap (const double* __restrict columns, double* __restrict state, const double* __restrict inputs,
                        int blockLength, int blocks, float* __restrict means) noexcept
    {
        DoubleVector stateColumn[4], current;
        for (int i = 0; i < 4; ++i)
            std::memcpy (&stateColumn[i], columns + 8 * i, sizeof (stateColumn[i]));
        std::memcpy (&current, state, sizeof (current));

        const auto* inputColumns = columns + 8 * 4;

        for (int b = 0; b < blocks; ++b, inputs += blockLength, means += 4)
        {
            DoubleVector fromInputs[4] {};

            for (int j = 0; j < blockLength; j += 4)   // blockLength is a multiple of 4
                for (int lane = 0; lane < 4; ++lane)
                {
                    DoubleVector column;
                    std::memcpy (&column, inputColumns + 8 * (j + lane), sizeof (column));
                    fromInputs[lane] += column * inputs[j + lane];
                }

            const auto fromState = (stateColumn[0] * current[0] + stateColumn[1] * current[1])
                                 + (stateColumn[2] * current[2] + stateColumn[3] * current[3]);
            current = fromState + ((fromInputs[0] + fromInputs[1]) + (fromInputs[2] + fromInputs[3]));

            for (int g = 0; g < 4; ++g)
                means[g] = (float) current[4 + g];
        }

        std::memcpy (state, &current, sizeof (current));
    }
} // namespace

void DecimatingFilter::processBlocks (const double* inputs, int blocks, float* means) noexcept
{
    applyBlockMap (columns.data(), state.data(), inputs, groupsPerBlock * factor, blocks, means);
}

} // namespace korvane
