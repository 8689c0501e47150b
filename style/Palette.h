#pragma once

#include <JuceHeader.h>

namespace korvane
{

/** The panel's palette (ARGB). Never modified at run time; shared by the
    look-and-feel and the editor's painting. */
inline const juce::Colour cream     { 0xFFE5D7B8 }; // ink: text, ticks, pointer
inline const juce::Colour stone     { 0xFFA9A49B }; // knob skirt, ridges, readout glint
inline const juce::Colour charcoal  { 0xFF171414 }; // text-editor background, outlines
inline const juce::Colour shadow    { 0xFF000000 }; // shadows and dark tints, mostly with reduced alpha
inline const juce::Colour teal      { 0xFF164B53 }; // instrument panels
inline const juce::Colour amber     { 0xFFE6A044 }; // toggled buttons, lamps
inline const juce::Colour lightTeal { 0xFF286E76 }; // text selection

} // namespace korvane
