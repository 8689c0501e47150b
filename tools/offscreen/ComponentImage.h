#pragma once

#include <JuceHeader.h>

namespace korvane
{

/** Paints a component and its children into a new ARGB image of its size
    times scale, on top of backdrop (transparent by default). Needs no
    display: nothing is put on the desktop. Message thread. */
juce::Image renderComponentToImage (juce::Component& component, float scale = 1.0f,
                                    juce::Colour backdrop = juce::Colours::transparentBlack);

/** Writes an image as PNG, replacing the file; false when it cannot be written. */
bool writeImageAsPng (const juce::Image& image, const juce::File& file);

} // namespace korvane
