#pragma once

// What the foreign VST3 module (ForeignVst3Module.cpp) says about itself, for
// the module and for the tests that scan it beside Korvane.

namespace korvane::test
{
inline constexpr const char* foreignVst3Name = "Aardvark Echo";
inline constexpr const char* foreignVst3Vendor = "Other Audio";
inline constexpr int foreignVst3Channels = 2;
inline constexpr char foreignVst3ClassId[16] = { 'A', 'a', 'r', 'd', 'v', 'a', 'r', 'k', 'E', 'c', 'h', 'o', 'T', 'e', 's', 't' };
} // namespace korvane::test
