#include "ValueLabel.h"

#include "Fonts.h"
#include "Palette.h"

namespace korvane
{

ValueLabel::ValueLabel() : juce::Label ({}, {}) {}

juce::TextEditor* ValueLabel::createEditorComponent()
{
    auto* typingEditor = juce::Label::createEditorComponent();

    // The typing font follows the readout's size; the label's own font is only
    // the framework's starting point.
    typingEditor->applyFontToAllText (makeConsolasFont (juce::jmax (0.54f * static_cast<float> (getHeight()), 11.0f)));

    typingEditor->setColour (juce::TextEditor::backgroundColourId, charcoal);
    typingEditor->setColour (juce::TextEditor::textColourId, cream);
    typingEditor->setColour (juce::TextEditor::highlightColourId, lightTeal);
    typingEditor->setColour (juce::TextEditor::focusedOutlineColourId, stone);
    typingEditor->setJustification (juce::Justification::centred);
    return typingEditor;
}

} // namespace korvane
