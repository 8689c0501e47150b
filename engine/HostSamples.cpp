/*
 * Converts blocks of host samples, float or double, to the engine's doubles and back. Two inlined
 * templates are instantiated in four overloads. Each overload carries KORVANE_WIDE_VECTOR_CLONES,
 * so the loops are built as the engine's vector versions.
 */
#include "HostSamples.h"
#include "VectorClones.h"

#include <cmath>

namespace korvane
{

namespace
{
    template <typename Sample>
    [[gnu::always_inline]] inline void widen (const Sample* __restrict in, double* __restrict out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<double> (in[i]);
    }

    /** A bitwise or rather than a short-circuit, so the loop vectorises. */
    template <typename Sample>
    [[gnu::always_inline]] inline bool narrow (const double* __restrict in, Sample* __restrict out, int count) noexcept
    {
        // Accumulates flags across the whole block instead of returning early.
        unsigned int reached = 0;

        for (int i = 0; i < count; ++i)
        {
            out[i] = static_cast<Sample> (in[i]);
            // The test uses the double before any narrowing. A NaN fails the comparison and is
            // never flagged.
            reached |= std::abs (in[i]) >= 1.0 ? 1u : 0u;
        }

        return reached != 0;
    }
} // namespace

KORVANE_WIDE_VECTOR_CLONES void widenSamples (const float* in, double* out, int count) noexcept { widen (in, out, count); }
KORVANE_WIDE_VECTOR_CLONES void widenSamples (const double* in, double* out, int count) noexcept { widen (in, out, count); }
KORVANE_WIDE_VECTOR_CLONES bool narrowSamples (const double* in, float* out, int count) noexcept { return narrow (in, out, count); }
KORVANE_WIDE_VECTOR_CLONES bool narrowSamples (const double* in, double* out, int count) noexcept { return narrow (in, out, count); }

} // namespace korvane
