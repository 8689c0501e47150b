#pragma once

// The engine's vector kernels, written once over a vector `bytes` wide. Each
// is built in one version per instruction set with that set's own width (see
// VectorClones.h); the versions give the same values bit for bit, which the
// engine's tests check by running every width the machine has. Internal to
// the engine and its tests.

#include "VectorClones.h"

#include <cstddef>
#include <cstring>

namespace korvane::kernels
{

/** A unit phasor: cos and sin of an angle. The vector helpers below are
    inlined into each load-time version of the loops that call them. */
struct Phasor
{
    double c, s;

    Phasor turned (const Phasor& by) const noexcept { return { c * by.c - s * by.s, s * by.c + c * by.s }; }
};

/** Adds one run of a grain into the overlap-add rings: the input
    interpolated at a fixed fraction, times the Hann window
    0.5 + 0.5 cos(angle), the angle starting at `phase` and advancing by
    `step` per sample. The window is made by turning eight phasors at
    once instead of a cosine per sample. Returns the phasor after the run. */
template <std::size_t bytes, bool voiced>
[[gnu::always_inline]] inline Phasor addGrainRun (const double* __restrict input, double* __restrict sums, double* __restrict weights,
                                                  double* __restrict voicedWeights, double fraction, std::size_t count,
                                                  Phasor phase, Phasor step) noexcept
{
    using Vector = DoubleVector<bytes>;
    constexpr std::size_t lanes = lanesOf<bytes>, parts = 8 / lanes;

    double laneCos[8], laneSin[8];
    auto lane = phase;

    for (int k = 0; k < 8; ++k, lane = lane.turned (step))
        laneCos[k] = lane.c, laneSin[k] = lane.s;

    const auto twice = step.turned (step);
    const auto fourTimes = twice.turned (twice);
    const auto eightTimes = fourTimes.turned (fourTimes);

    Vector c[parts], s[parts];
    std::memcpy (c, laneCos, sizeof (c));
    std::memcpy (s, laneSin, sizeof (s));
    std::size_t i = 0;

    const auto add = [] (double* to, const Vector& value) noexcept
    {
        Vector v;
        std::memcpy (&v, to, sizeof (v));
        v += value;
        std::memcpy (to, &v, sizeof (v));
    };

    for (; i + 8 <= count; i += 8)
    {
        for (std::size_t part = 0; part < parts; ++part)
        {
            const auto at = i + lanes * part;
            Vector x0, x1;
            std::memcpy (&x0, input + at, sizeof (x0));
            std::memcpy (&x1, input + at + 1, sizeof (x1));

            const auto window = 0.5 + 0.5 * c[part];
            add (sums + at, (x0 + fraction * (x1 - x0)) * window);
            add (weights + at, window);

            if constexpr (voiced)
                add (voicedWeights + at, window);

            const auto nextC = c[part] * eightTimes.c - s[part] * eightTimes.s;
            s[part] = s[part] * eightTimes.c + c[part] * eightTimes.s;
            c[part] = nextC;
        }
    }

    std::memcpy (laneCos, c, sizeof (c));
    std::memcpy (laneSin, s, sizeof (s));

    for (std::size_t k = 0; i < count; ++i, ++k)
    {
        const auto window = 0.5 + 0.5 * laneCos[k];
        sums[i] += (input[i] + fraction * (input[i + 1] - input[i])) * window;
        weights[i] += window;
        if constexpr (voiced)
            voicedWeights[i] += window;
    }

    return { laneCos[count % 8], laneSin[count % 8] };
}

/** products[j] = sum over u of pattern[u] * span[j + u] for the
    candidates of `vectors` vectors: each candidate summed in order of u,
    as the straightforward search sums it. Several vectors of candidates
    at once, so that several additions are in flight while each waits
    for the one before it. */
template <typename T, std::size_t bytes, std::size_t vectors>
[[gnu::always_inline]] inline void correlateBlock (const T* __restrict pattern, const T* __restrict span,
                                                   std::size_t length, T* __restrict products) noexcept
{
    using Vector = typename VectorOf<T, bytes>::type;
    constexpr auto lanes = bytes / sizeof (T);
    Vector sums[vectors] {};

    for (std::size_t u = 0; u < length; ++u)
    {
        const auto p = pattern[u];

        for (std::size_t k = 0; k < vectors; ++k)
        {
            Vector values;
            std::memcpy (&values, span + u + lanes * k, sizeof (values));
            sums[k] += p * values;
        }
    }

    std::memcpy (products, sums, sizeof (sums));
}

/** Every candidate below count, rounded up to whole vectors: the span must
    reach that far (count rounded up to a whole vector, plus length - 1
    values), and so must products. */
template <typename T, std::size_t bytes>
[[gnu::always_inline]] inline void correlateAll (const T* __restrict pattern, const T* __restrict span,
                                                 std::size_t length, std::size_t count, T* __restrict products) noexcept
{
    constexpr auto lanes = bytes / sizeof (T);
    std::size_t j = 0;

    for (; j + 4 * lanes <= count; j += 4 * lanes)
        correlateBlock<T, bytes, 4> (pattern, span + j, length, products + j);

    switch ((count - j + lanes - 1) / lanes)
    {
        case 4: correlateBlock<T, bytes, 4> (pattern, span + j, length, products + j); break;
        case 3: correlateBlock<T, bytes, 3> (pattern, span + j, length, products + j); break;
        case 2: correlateBlock<T, bytes, 2> (pattern, span + j, length, products + j); break;
        case 1: correlateBlock<T, bytes, 1> (pattern, span + j, length, products + j); break;
        default: break;
    }
}

/** Runs blocks through the block map, the state kept in vector
    registers from one block to the next. Each column of the map is eight
    values, `parts` vectors. The input terms are summed in four chains and
    apart from the state terms, so that little of the work waits for the
    previous block. */
template <std::size_t bytes>
[[gnu::always_inline]] inline void applyBlockMapWith (const double* __restrict columns, double* __restrict state,
                                                      const double* __restrict inputs, int blockLength, int blocks,
                                                      float* __restrict means) noexcept
{
    using Vector = DoubleVector<bytes>;
    constexpr std::size_t rows = 8, lanes = lanesOf<bytes>, parts = rows / lanes;

    Vector stateColumn[4][parts], current[parts];
    for (std::size_t i = 0; i < 4; ++i)
        std::memcpy (stateColumn[i], columns + rows * i, sizeof (stateColumn[i]));
    std::memcpy (current, state, sizeof (current));

    const auto* inputColumns = columns + rows * 4;

    for (int b = 0; b < blocks; ++b, inputs += blockLength, means += 4)
    {
        Vector fromInputs[4][parts] {};

        for (int j = 0; j < blockLength; j += 4)   // blockLength is a multiple of 4
            for (int lane = 0; lane < 4; ++lane)
            {
                const auto x = inputs[j + lane];
                const auto* values = inputColumns + rows * (std::size_t) (j + lane);

                Vector column[parts];
                std::memcpy (column, values, sizeof (column));

                for (std::size_t part = 0; part < parts; ++part)
                    fromInputs[lane][part] += column[part] * x;
            }

        double previous[rows];
        std::memcpy (previous, current, sizeof (previous));

        for (std::size_t part = 0; part < parts; ++part)
        {
            const auto fromState = (stateColumn[0][part] * previous[0] + stateColumn[1][part] * previous[1])
                                 + (stateColumn[2][part] * previous[2] + stateColumn[3][part] * previous[3]);
            current[part] = fromState + ((fromInputs[0][part] + fromInputs[1][part]) + (fromInputs[2][part] + fromInputs[3][part]));
        }

        double next[rows];
        std::memcpy (next, current, sizeof (next));

        for (std::size_t g = 0; g < 4; ++g)
            means[g] = (float) next[4 + g];
    }

    std::memcpy (state, current, sizeof (current));
}

} // namespace korvane::kernels
