#pragma once

// The pitch ranges the detector looks in, one per "range" choice. Apart from
// the detector so the parameter table can check its choice texts against them
// without the detector's own dependencies.

#include <cstdint>

namespace korvane
{

/** The lowest and highest pitch the detector looks for in any range (the
    Wide range): the engine's longest and shortest grain periods follow them. */
inline constexpr double lowestDetectableHz = 55.0;
inline constexpr double highestDetectableHz = 1500.0;

/** Detector input ranges, indexed by the "range" choice. */
struct RangeLimits
{
    double lowestHz;
    double highestHz;

    static constexpr std::int32_t clampIndex (std::int32_t rangeIndex) noexcept
    {
        return rangeIndex < 0 ? 0 : (rangeIndex > 3 ? 3 : rangeIndex);
    }

    static constexpr RangeLimits forIndex (std::int32_t rangeIndex) noexcept
    {
        constexpr RangeLimits table[] { { lowestDetectableHz, highestDetectableHz }, // "Wide: 55-1500 Hz"
                                        { lowestDetectableHz, 300.0 },               // "Low: 55-300 Hz"
                                        { 80.0, 800.0 },                             // "Mid: 80-800 Hz"
                                        { 130.0, highestDetectableHz } };            // "High: 130-1500 Hz"
        return table[clampIndex (rangeIndex)];
    }
};

} // namespace korvane
