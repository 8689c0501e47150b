#pragma once

#include <JuceHeader.h>

namespace korvane
{

/** The family used wherever the look asks for "Arial", and for the text of
    the renderer's pitch plot.

    The framework on Linux matches typefaces by exact family name only, and a
    missing family silently loses bold and drops the baseline, so the name is
    resolved once per process: "Arial" when installed, otherwise its metric
    twin "Liberation Sans", otherwise "DejaVu Sans", otherwise the framework's
    default sans-serif. Message thread. */
const juce::String& getArialFamilyName();

/** The family used wherever the look asks for "Consolas": "Consolas" when
    installed, otherwise the first of "Inconsolata", "DejaVu Sans Mono" and
    "Liberation Mono" that is, otherwise the framework's default monospaced
    face. Message thread. */
const juce::String& getConsolasFamilyName();

/** An "Arial" font of the given height in pixels and framework style flags
    (juce::Font::plain = 0, juce::Font::bold = 1). Heights are limited by the
    framework to 0.1 ... 10000. */
juce::Font makeArialFont (float height, int styleFlags);

/** The "Consolas" font, style "Regular", of the given height in pixels, used by
    the value readouts. */
juce::Font makeConsolasFont (float height);

/** The width in pixels that the text takes on one line in the font. */
float stringWidth (const juce::Font& font, const juce::String& text);

} // namespace korvane
