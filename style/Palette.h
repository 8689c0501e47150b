#pragma once

#include <JuceHeader.h>

namespace korvane
{

/** Every colour of the plug-in window (ARGB), in one place. Never modified at
    run time. The seven named inks come first; the rest are the fixed shades
    of particular pieces. Tints are made from these with withAlpha, brighter
    and darker where they are drawn. */

// The seven inks, shared by the look-and-feel and the editor's painting.
inline const juce::Colour cream     { 0xFFE5D7B8 }; // ink: text, ticks, pointer
inline const juce::Colour stone     { 0xFFA9A49B }; // knob skirt, ridges, readout glint
inline const juce::Colour charcoal  { 0xFF171414 }; // text-editor background, outlines
inline const juce::Colour shadow    { 0xFF000000 }; // shadows and dark tints, mostly with reduced alpha
inline const juce::Colour teal      { 0xFF164B53 }; // instrument panels
inline const juce::Colour amber     { 0xFFE6A044 }; // toggled buttons, lamps
inline const juce::Colour lightTeal { 0xFF286E76 }; // text selection, the panel's lit corner

// The window.
inline const juce::Colour windowBackground { 0xFF222423 }; // letter-box margins and behind the panel
inline const juce::Colour readoutPanelFill { 0xFF0D181B }; // the window under the note readouts, meter and graph
inline const juce::Colour clipLampLit      { 0xFFFF6553 };
inline const juce::Colour clipLampDark     { 0xFF221A17 };

// The instrument panel's gradient runs from lightTeal to this in the far corner.
inline const juce::Colour panelShadedCorner { 0xFF09252F };

// The knob.
inline const juce::Colour knobBodyLit    { 0xFF393837 }; // knurled body, upper left ...
inline const juce::Colour knobBodyShaded { 0xFF101010 }; // ... to lower right
inline const juce::Colour knobCapRim     { 0xFF202020 };
inline const juce::Colour knobCapLit     { 0xFFD1CABE }; // brushed cap, upper left ...
inline const juce::Colour knobCapShaded  { 0xFF77746D }; // ... to lower right

// The value readouts: a small display window, darker at the top.
inline const juce::Colour readoutGlassTop    { 0xFF081316 };
inline const juce::Colour readoutGlassBottom { 0xFF16333A };

} // namespace korvane
