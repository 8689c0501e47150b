#include "editor/DisplayText.h"

#include "plugin/Parameters.h"

#include <cmath>

namespace korvane
{
namespace
{
// Beyond this a float no longer converts to int safely; a published note or
// correction never comes near it, so such a value can only be garbage.
constexpr float largestRoundable = 2.0e9f;

bool isRoundable (float value) noexcept
{
    return std::isfinite (value) && std::abs (value) < largestRoundable;
}
} // namespace

juce::String formatNoteName (float midiNote)
{
    // The key selector lists the twelve pitch classes by these same names.
    const auto& names = keyChoices;

    if (! isRoundable (midiNote))
        return "--";

    const auto note = juce::roundToInt (midiNote);
    const auto pitchClass = ((note % 12) + 12) % 12;
    const auto octave = (int) std::floor ((double) note / 12.0) - 1;
    return juce::String (names[(size_t) pitchClass]) + juce::String (octave);
}

juce::String formatCorrectionCents (float cents)
{
    if (! isRoundable (cents))
        return "--";

    return juce::String (cents >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (cents));
}

juce::String formatDetectedHz (float hz)
{
    return juce::String (hz, 1) + " Hz";
}
} // namespace korvane
