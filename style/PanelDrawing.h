#pragma once

#include <JuceHeader.h>

namespace korvane
{

/** Paints the textured teal instrument panel into r: gradient body, faint
    scan lines, inner highlight, dark edge and top glint, all clipped to the
    rounded outline (corner 4). Coordinates and thicknesses are in the
    caller's current units, so a scaled context scales the whole panel. */
void drawPanel (juce::Graphics& g, juce::Rectangle<float> r);

/** Paints one slotted screw head, 13 units across, centred on centre, with
    its slot turned by slotAngleRadians (clockwise on screen). */
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float slotAngleRadians);

} // namespace korvane
