#include "editor/KorvaneEditor.h"

#include "editor/ControlTable.h"
#include "editor/EditorLayout.h"
#include "style/Palette.h"

namespace korvane
{
namespace
{
namespace el = editorLayout;

static_assert (knobInfos.size() == el::numKnobs && selectorInfos.size() == el::numSelectors);

/** The text-box size for a layout scale, each side rounded on its own. */
juce::Point<int> knobTextBoxSize (float scale) noexcept
{
    return { el::roundHalfEven (el::knobTextBoxWidth * scale), el::roundHalfEven (el::knobTextBoxHeight * scale) };
}
} // namespace

//==============================================================================
KorvaneEditor::KorvaneEditor (KorvaneProcessor& owner)
    : AudioProcessorEditor (owner), processorRef (owner)
{
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);

    // Behind every control: the print, then the values painted over it.
    addAndMakeVisible (panelPrint);
    addAndMakeVisible (analysisDisplay);

    addKnobs();
    addSelectors();
    addButtons();

    setResizable (true, true);
    setResizeLimits (el::minimumWidth, el::minimumHeight, el::maximumWidth, el::maximumHeight);
    getConstrainer()->setFixedAspectRatio (el::aspectRatio);
    setSize ((int) el::designWidth, (int) el::designHeight);

    startTimer (refreshIntervalMs);
}

void KorvaneEditor::addKnobs()
{
    const auto textBox = knobTextBoxSize (1.0f);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        const auto& info = knobInfos[i];
        const auto* parameter = findFloatParameter (info.parameterId);
        jassert (parameter != nullptr);

        knob.setName (info.caption);
        knob.getProperties().set (PitchLookAndFeel::signedScaleProperty, info.signedScale);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setRotaryParameters (el::knobStartAngle, el::knobEndAngle, true);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBox.x, textBox.y);
        knob.setNumDecimalPlacesToDisplay (1);

        if (parameter != nullptr)
            knob.setTextValueSuffix (juce::String (" ") + parameter->unit);

        knob.setTooltip (info.tooltip);
        addAndMakeVisible (knob);
        // The slider made its text box while it had no parent, so from the
        // framework's default look; ask again now that it sees ours, or the
        // readout would be a plain label.
        knob.sendLookAndFeelChange();

        knobAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.valueTreeState,
                                                                                                     info.parameterId, knob);
        if (parameter != nullptr)
            knob.setDoubleClickReturnValue (true, (double) parameter->defaultValue);
    }

    // The window repaints thirty times a second for its live readouts; the
    // controls keep an image of themselves and redraw only when they change.
    for (auto& knob : knobs)
        knob.setBufferedToImage (true);
}

void KorvaneEditor::addSelectors()
{
    auto& state = processorRef.valueTreeState;

    for (size_t k = 0; k < selectors.size(); ++k)
    {
        auto& selector = selectors[k];
        const auto* id = selectorInfos[k].parameterId;

        selector.setName (id);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (id)))
            selector.addItemList (choice->choices, 1);

        selector.setColour (juce::ComboBox::backgroundColourId, charcoal);
        selector.setColour (juce::ComboBox::textColourId, cream);
        selector.setColour (juce::ComboBox::outlineColourId, cream.withAlpha ((juce::uint8) 0x4C));
        addAndMakeVisible (selector);
        selectorAttachments[k] = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, id, selector);
    }

    for (size_t k = 0; k < selectors.size(); ++k)
    {
        selectors[k].setTooltip (selectorInfos[k].tooltip);
        selectors[k].setBufferedToImage (true);
    }
}

void KorvaneEditor::addButtons()
{
    bypassButton.setClickingTogglesState (true);
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processorRef.valueTreeState,
                                                                                               ParameterIds::bypass, bypassButton);
    bypassButton.setTooltip (bypassTooltip);

    aboutButton.onClick = [this] { openAboutPanel(); };
    addAndMakeVisible (aboutButton);

    donationLink = std::make_unique<VintageDonationLink>();
    addAndMakeVisible (*donationLink);

    for (auto* control : std::initializer_list<juce::Component*> { &bypassButton, &aboutButton, donationLink.get() })
        control->setBufferedToImage (true);
}

KorvaneEditor::~KorvaneEditor()
{
    stopTimer();
    aboutOverlay.reset();
    setLookAndFeel (nullptr);
}

//==============================================================================
void KorvaneEditor::resized()
{
    const auto t = el::computeLayoutTransform (getWidth(), getHeight());
    layoutScale = t.scale;
    layoutOffsetX = t.offsetX;
    layoutOffsetY = t.offsetY;

    // Both lay themselves out on the design grid from the editor's size.
    panelPrint.setBounds (getLocalBounds());
    analysisDisplay.setBounds (getLocalBounds());

    const auto textBox = knobTextBoxSize (t.scale);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].setBounds (el::scaledBounds (el::knobArea ((int) i), t));
        knobs[i].setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBox.x, textBox.y);
    }

    for (size_t k = 0; k < selectors.size(); ++k)
        selectors[k].setBounds (el::scaledBounds (el::selectorAreas[k], t));

    bypassButton.setBounds (el::scaledBounds (el::bypassButtonArea, t));
    aboutButton.setBounds (el::scaledBounds (el::aboutButtonArea, t));

    if (donationLink != nullptr)
        donationLink->setBounds (el::scaledBounds (el::donationLinkArea, t));

    if (aboutOverlay != nullptr)
        aboutOverlay->setBounds (getLocalBounds());
}

//==============================================================================
void KorvaneEditor::openAboutPanel()
{
    if (aboutOverlay != nullptr)
        return;

    juce::Component::SafePointer<KorvaneEditor> weakEditor (this);

    // The overlay must not be destroyed from inside its own callback (a button
    // or key handler of the overlay is still on the stack), so the close is
    // deferred to a later turn of the message loop, and only done if the
    // editor is still there. Repeated requests find the pointer empty.
    aboutOverlay = std::make_unique<AboutOverlay> ([weakEditor]
    {
        juce::MessageManager::callAsync ([weakEditor]
        {
            if (auto* editor = weakEditor.getComponent())
                editor->aboutOverlay.reset();
        });
    });

    addAndMakeVisible (*aboutOverlay);
    aboutOverlay->setBounds (getLocalBounds());
    aboutOverlay->toFront (true);

    // Focus exists only on screen; an editor painted off screen (a host that
    // has not shown it yet, or an image render) has none to give.
    if (aboutOverlay->isShowing())
        aboutOverlay->grabKeyboardFocus();
}

//==============================================================================
void KorvaneEditor::timerCallback()
{
    const auto snapshot = processorRef.readAnalysisSnapshot();
    const auto outputClipped = processorRef.outputClipped.exchange (false);
    displayState.advance (snapshot, outputClipped);
    repaint();
}
} // namespace korvane
