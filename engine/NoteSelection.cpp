/*
 * Rounds a fractional note to the nearest whole note whose pitch class the mask permits, scanning
 * upward through an octave on each side.
 */
#include "NoteSelection.h"

#include <cmath>

namespace korvane
{

std::int32_t nearestPermittedNote (double note, std::uint32_t permittedClasses) noexcept
{
    if ((permittedClasses & allPitchClasses) == 0)
        permittedClasses = allPitchClasses;

    auto result = (std::int32_t) std::floor (note + 0.5);
    auto bestDistance = 1000.0;

    const auto first = (std::int32_t) std::floor (note) - 12;
    const auto last = (std::int32_t) std::ceil (note) + 12;

    for (auto n = first; n <= last; ++n)
    {
        if (! isPermittedNote (n, permittedClasses))
            continue;

        const auto distance = std::abs ((double) n - note);

        // The strict comparison keeps the lower note on a tie: 60.5 with both 60 and 61 permitted
        // gives 60.
        if (distance < bestDistance)
        {
            result = n;
            bestDistance = distance;
        }
    }

    return result;
}

} // namespace korvane
