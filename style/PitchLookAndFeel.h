#pragma once

#include <JuceHeader.h>

#include "Fonts.h"
#include "PanelDrawing.h"
#include "Palette.h"

namespace korvane
{

/** The plug-in window's look: knurled knobs with printed scales, tinted text
    buttons and dark teal value readouts. Everything it does not override is
    drawn by LookAndFeel_V4's dark scheme, with the label, slider text-box and
    text-editor colours switched to the palette.

    Install it on the editor (children find it through their parent) and
    remove it again before it is destroyed. It has no state of its own after
    construction. Message thread only. */
class PitchLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** A Label whose properties hold this key with a value that converts to
        true is drawn as a value readout; createSliderTextBox sets it. */
    static constexpr const char* vintageValueProperty = "vintageValue";

    /** A Slider whose properties hold this key with a value that converts to
        true prints its scale with a "+" before positive numbers. */
    static constexpr const char* signedScaleProperty = "signedScale";

    PitchLookAndFeel();

    /** A knob with 21 ticks, five whole numbers evenly spaced over the
        slider's range (signed if the slider asks for it) placed where the
        slider maps them, and a knurled body and pointer turned to the
        position. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    /** A new ValueLabel marked as a value readout, centred, in the
        monospaced readout font; the slider owns it. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** Value readouts as small teal display windows; every other label as
        LookAndFeel_V4 draws it. */
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** A faint dark box (amber tint while toggled on) with a thin outline that
        brightens while pressed; the background colour argument is ignored. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** A bold one-line caption, brighter on hover and dimmer while pressed,
        underlined while the mouse is over the button. */
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** True when the label carries the readout property with a true value. */
    static bool isValueReadout (const juce::Label&);

    /** True when the slider carries the signed-scale property with a true value. */
    static bool hasSignedScale (const juce::Slider&);
};

} // namespace korvane
