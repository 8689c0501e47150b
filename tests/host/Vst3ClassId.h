#pragma once

// The identity hosts store in their projects for a product's VST3: the
// framework's hash of the component's class id, which its VST3 wrapper
// derives from the manufacturer and plug-in codes of the build. Framework
// free, so the Windows host check computes it the same way.

#include <array>
#include <cstdint>

namespace korvane::test
{
/** The unique id the framework's VST3 host gives a plug-in whose codes are
    the two four-character codes one after the other ("Vlm1Krv6"). */
inline int vst3UniqueIdFromCodes (const char* codes)
{
    const auto fourCharacterCode = [] (const char* text)
    {
        return ((std::uint32_t) (unsigned char) text[0] << 24) | ((std::uint32_t) (unsigned char) text[1] << 16)
               | ((std::uint32_t) (unsigned char) text[2] << 8) | (std::uint32_t) (unsigned char) text[3];
    };

    const std::array<std::uint32_t, 4> classId { 0xABCDEF01u, 0x9182FAEBu, fourCharacterCode (codes), fourCharacterCode (codes + 4) };
    std::uint32_t hash = 0;

    for (const auto part : classId)
        hash = hash * 31u + part;

    return (int) hash;
}
} // namespace korvane::test
