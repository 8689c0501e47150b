#pragma once

#include <array>
#include <cstdint>

namespace korvane
{

/** One RBJ-cookbook section in transposed direct form II, normalised by a0. */
struct Biquad
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    /** Low-pass coefficients for cut-off fc at fs; qTimesTwo is the section's 2Q. */
    void setLowPass (double fc, double fs, double qTimesTwo) noexcept;

    double process (double x) noexcept
    {
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

/** The detector's anti-alias low-pass (two sections in cascade) followed by
    the mean of each group of `factor` outputs: one decimated value per group.

    Four groups are computed at once, a block: the sections' state after the
    block and the means of its four groups are one linear map of the state
    before it and the block's inputs, so the samples of a block do not wait
    on each other as they do when the sections run sample by sample. The
    results equal the sample-by-sample cascade to rounding.

    Audio thread only; nothing here allocates. */
class DecimatingFilter
{
public:
    static constexpr int largestFactor = 32;
    static constexpr int groupsPerBlock = 4;

    /** Sets the sections and the decimation factor (1..largestFactor) and clears the state. */
    void prepare (const std::array<Biquad, 2>& sections, int factor) noexcept;

    /** Clears the sections' state. */
    void reset() noexcept;

    /** The means of the filtered values of each group, for `blocks` blocks
        of groupsPerBlock groups of `factor` inputs, rounded to float: the
        decimated signal. */
    void processBlocks (const double* inputs, int blocks, float* means) noexcept;

    const std::array<Biquad, 2>& getSections() const noexcept { return sections; }
    int getFactor() const noexcept { return factor; }

private:
    // Each column holds 8 lanes: the four state values (z1, z2 of each
    // section) it contributes to, then the four groups' means. Columns 0..3
    // belong to the state values, then one per input of a block.
    static constexpr int lanes = 8;
    alignas (64) std::array<double, lanes * (4 + groupsPerBlock * largestFactor)> columns {};
    alignas (64) std::array<double, lanes> state {};
    std::array<Biquad, 2> sections {};
    int factor = 1;
};

} // namespace korvane
