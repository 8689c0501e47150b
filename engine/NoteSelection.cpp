#include "NoteSelection.h"

#include <cmath>

namespace korvane
{

bool isPermittedNote (std::int32_t note, std::int32_t keyIndex, std::int32_t scaleIndex) noexcept
{
    // Widen before subtracting so extreme key values cannot overflow.
    const auto pitchClass = (((std::int64_t) note - keyIndex) % 12 + 12) % 12;
    return ((ScaleMasks::forIndex (scaleIndex) >> pitchClass) & 1u) != 0;
}

std::int32_t nearestPermittedNote (double note, std::int32_t keyIndex, std::int32_t scaleIndex) noexcept
{
    auto result = (std::int32_t) std::floor (note + 0.5);
    auto bestDistance = 1000.0;

    const auto first = (std::int32_t) std::floor (note) - 12;
    const auto last = (std::int32_t) std::ceil (note) + 12;

    for (auto n = first; n <= last; ++n)
    {
        if (! isPermittedNote (n, keyIndex, scaleIndex))
            continue;

        const auto distance = std::abs ((double) n - note);

        if (distance < bestDistance)
        {
            result = n;
            bestDistance = distance;
        }
    }

    return result;
}

} // namespace korvane
