#pragma once

#include <array>
#include <cstdint>

namespace korvane
{

/** Permitted semitones above the root, one 12-bit mask per scale choice, in
    the order of the "scale" parameter. */
struct ScaleMasks
{
    static constexpr std::array<std::uint32_t, 5> masks { 0xFFFu,   // Chromatic
                                                          0xAB5u,   // Major
                                                          0x5ADu,   // Natural minor
                                                          0x295u,   // Major pentatonic
                                                          0x4A9u }; // Minor pentatonic

    /** Out-of-range indices take the nearest row, so a bad value never reads past the table. */
    static constexpr std::uint32_t forIndex (std::int32_t scaleIndex) noexcept
    {
        return masks[(std::size_t) (scaleIndex < 0 ? 0 : (scaleIndex > 4 ? 4 : scaleIndex))];
    }
};

/** True when the note's pitch class relative to the key is in the scale. */
bool isPermittedNote (std::int32_t note, std::int32_t keyIndex, std::int32_t scaleIndex) noexcept;

/** The permitted whole note nearest to a fractional note; ties go to the lower note. */
std::int32_t nearestPermittedNote (double note, std::int32_t keyIndex, std::int32_t scaleIndex) noexcept;

} // namespace korvane
