/*
 * Sets a two-section low-pass cascade and turns it into one linear map per block of four
 * decimation groups, then applies that map through a vector kernel chosen by target. prepare
 * builds the map's columns by running copies of the sections, and processBlocks feeds them, the
 * running state and the inputs to applyBlockMap; prepare must run before processBlocks.
 */
#include "DecimatingFilter.h"
#include "VectorClones.h"
#include "VectorKernels.h"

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
    // Dividing by 1 + alpha, the cookbook's a0, normalises every coefficient so that process needs
    // no division.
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
    // The clamp keeps blockLength at most groupsPerBlock * largestFactor, so the input columns
    // always fit the columns array.
    factor = std::clamp (newFactor, 1, largestFactor);
    // The mean lanes are summed with +=, so they must start at zero.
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

        // The state after the block is written last and replaces whatever was there.
        column[0] = first.z1, column[1] = first.z2, column[2] = second.z1, column[3] = second.z2;
    };

    for (int i = 0; i < 4; ++i)
        runBlock (i, -1, columns.data() + lanes * i);

    for (int j = 0; j < blockLength; ++j)
        runBlock (-1, j, columns.data() + lanes * (4 + j));

    // The new map is meant for a state from rest, so the old state is cleared.
    reset();
}

void DecimatingFilter::reset() noexcept
{
    state.fill (0.0);
}

namespace
{
    using kernels::applyBlockMapWith;

#if KORVANE_HAS_VECTOR_VERSIONS
    KORVANE_TARGET_AVX512
    void applyBlockMap (const double* columns, double* state, const double* inputs, int blockLength, int blocks, float* means) noexcept
    {
        // The versions differ only in the width passed to applyBlockMapWith.
        applyBlockMapWith<64> (columns, state, inputs, blockLength, blocks, means);
    }

    KORVANE_TARGET_AVX2
    void applyBlockMap (const double* columns, double* state, const double* inputs, int blockLength, int blocks, float* means) noexcept
    {
        applyBlockMapWith<32> (columns, state, inputs, blockLength, blocks, means);
    }
#endif

    KORVANE_TARGET_BASE
    void applyBlockMap (const double* columns, double* state, const double* inputs, int blockLength, int blocks, float* means) noexcept
    {
        applyBlockMapWith<16> (columns, state, inputs, blockLength, blocks, means);
    }
} // namespace

void DecimatingFilter::processBlocks (const double* inputs, int blocks, float* means) noexcept
{
    applyBlockMap (columns.data(), state.data(), inputs, groupsPerBlock * factor, blocks, means);
}

} // namespace korvane
