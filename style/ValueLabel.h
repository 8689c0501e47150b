#pragma once

#include <JuceHeader.h>

namespace korvane
{

/** A knob's value readout, made by PitchLookAndFeel::createSliderTextBox and
    owned by its slider. It formats nothing: the slider supplies its text and
    converts what the user types. What it adds to a Label is the look of the
    text editor while the user types: the readout font scaled to the label,
    cream on charcoal, centred, with the teal selection. */
class ValueLabel : public juce::Label
{
public:
    ValueLabel();

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueLabel)
};

} // namespace korvane
