#pragma once

// The two products built from one processor, editor and engine: Korvane, for
// mixing, with 0.16 s to look ahead, and Korvane Live, for tracking and the
// stage, at 3 ms. They differ only in their names, their identifiers (each
// build gives its own) and the engine's timing; the parameters, their ids and
// the saved state are the same, so a session can move from one to the other.

#include <EngineConfig.h>

namespace korvane
{

struct Product
{
    const char* name;      // what hosts list and the window's title bar says
    EngineConfig engine;
    bool live;             // the panel shows LIVE beside the name
};

inline constexpr Product korvaneProduct { "Korvane", EngineConfig::studio(), false };
inline constexpr Product korvaneLiveProduct { "Korvane Live", EngineConfig::live(), true };

} // namespace korvane
