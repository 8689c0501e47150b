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

/** Every pitch class. */
inline constexpr std::uint32_t allPitchClasses = 0xFFFu;

/** The pitch class of a note, 0 (C) to 11 (B), for any note number. */
constexpr std::uint32_t pitchClassOf (std::int64_t note) noexcept
{
    return (std::uint32_t) ((note % 12 + 12) % 12);
}

/** The permitted pitch classes of a key and scale as a 12-bit mask, bit c for
    pitch class c (C = 0): the scale's mask turned to start at the key. Any
    key index behaves as its pitch class. */
constexpr std::uint32_t scalePitchClasses (std::int32_t keyIndex, std::int32_t scaleIndex) noexcept
{
    const auto mask = ScaleMasks::forIndex (scaleIndex);
    const auto root = pitchClassOf (keyIndex);
    return ((mask << root) | (mask >> (12u - root))) & allPitchClasses;
}

/** True when the note's pitch class is in the mask. */
constexpr bool isPermittedNote (std::int32_t note, std::uint32_t permittedClasses) noexcept
{
    return ((permittedClasses >> pitchClassOf (note)) & 1u) != 0;
}

/** True when the note's pitch class relative to the key is in the scale. */
constexpr bool isPermittedNote (std::int32_t note, std::int32_t keyIndex, std::int32_t scaleIndex) noexcept
{
    return isPermittedNote (note, scalePitchClasses (keyIndex, scaleIndex));
}

/** The permitted whole note nearest to a fractional note; ties go to the
    lower note. An empty mask permits every note. */
std::int32_t nearestPermittedNote (double note, std::uint32_t permittedClasses) noexcept;

/** The same for a key and scale. */
inline std::int32_t nearestPermittedNote (double note, std::int32_t keyIndex, std::int32_t scaleIndex) noexcept
{
    return nearestPermittedNote (note, scalePitchClasses (keyIndex, scaleIndex));
}

} // namespace korvane
