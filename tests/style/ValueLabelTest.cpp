// The knob readouts: what createSliderTextBox makes, and typing into one.
#include "StyleTestSupport.h"

#include "tools/offscreen/HeadlessWindow.h"
#include "style/ValueLabel.h"
#include "support/MessagePump.h"

namespace korvane::test
{
namespace
{
TEST (SliderTextBox, IsAMarkedValueLabelWithTheReadoutLook)
{
    PitchLookAndFeel look;
    juce::Slider slider;
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::red);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::red);
    const std::unique_ptr<juce::Label> label (look.createSliderTextBox (slider));

    ASSERT_NE (dynamic_cast<ValueLabel*> (label.get()), nullptr);
    const auto& marker = label->getProperties()[PitchLookAndFeel::vintageValueProperty];
    EXPECT_TRUE (marker.isBool());
    EXPECT_TRUE ((bool) marker);
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label->getFont().getTypefaceName(), getConsolasFamilyName());
    EXPECT_EQ (label->getFont().getTypefaceStyle(), "Regular");
    EXPECT_EQ (label->getFont().getHeight(), 14.0f);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), cream);
    // Unlike the framework's text box it copies none of the slider's colours.
    EXPECT_FALSE (label->isColourSpecified (juce::Label::backgroundColourId));
    EXPECT_FALSE (label->isColourSpecified (juce::Label::outlineColourId));
    EXPECT_TRUE (label->getName().isEmpty());
}

/** A knob with an editable readout below it, in a window that counts as shown. */
struct ReadoutScene
{
    explicit ReadoutScene (int boxHeight)
    {
        window.setLookAndFeel (&look);
        knob.setRange (0.0, 200.0, 0.1);
        knob.setTextValueSuffix (" ms");
        knob.setValue (40.0, juce::dontSendNotification);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 112, boxHeight);
        window.addAndMakeVisible (knob);
        // The text box comes from the look-and-feel the slider sees when it is
        // notified, which is not the case when it is merely added.
        knob.sendLookAndFeelChange();
        knob.setBounds (0, 0, 120, 120 + boxHeight);
    }

    ~ReadoutScene()
    {
        window.removeChildComponent (&knob);
        window.setLookAndFeel (nullptr);
    }

    ValueLabel* readout() const
    {
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<ValueLabel*> (child))
                return label;

        return nullptr;
    }

    // Opened directly: a click would also work, but moving the pointer over a
    // text editor makes the framework set an I-beam cursor in a window that
    // does not exist.
    void openEditor() { readout()->showEditor(); }

    /** Presses a key and lets the editor's posted commit or cancel run. */
    void press (juce::KeyPress key)
    {
        window.pressKey (key);
        pumpMessages (20);
    }

    void type (const juce::String& text)
    {
        for (auto character : text)
            window.pressKey (juce::KeyPress (0, {}, character));
    }

    PitchLookAndFeel look;
    HeadlessWindow window { 300, 300 };
    juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
};

TEST (ValueLabelEditing, EditorUsesTheTypingLookScaledToTheReadout)
{
    const struct { int boxHeight; float fontHeight; } cases[] { { 24, 12.96f }, { 16, 11.0f }, { 40, 21.6f } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "box height " << c.boxHeight);
        ReadoutScene scene (c.boxHeight);
        ASSERT_NE (scene.readout(), nullptr);
        EXPECT_EQ (scene.readout()->getText(), "40.0 ms");

        scene.openEditor();
        auto* editor = scene.readout()->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);

        EXPECT_EQ (editor->getBounds(), scene.readout()->getLocalBounds());
        EXPECT_NEAR (editor->getFont().getHeight(), c.fontHeight, 0.001f);
        EXPECT_EQ (editor->getFont().getTypefaceName(), getConsolasFamilyName());
        EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), charcoal);
        EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), cream);
        EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId), lightTeal);
        EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), stone);
        EXPECT_EQ (editor->getText(), "40.0 ms");
    }
}

TEST (ValueLabelEditing, TypedValueReachesTheSliderAndEscapeDiscardsIt)
{
    ReadoutScene scene (24);

    scene.openEditor();
    ASSERT_TRUE (scene.readout()->isBeingEdited());
    scene.type ("123.4"); // replaces the selected old text
    scene.press (juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_FALSE (scene.readout()->isBeingEdited());
    EXPECT_DOUBLE_EQ (scene.knob.getValue(), 123.4);
    EXPECT_EQ (scene.readout()->getText(), "123.4 ms");

    scene.openEditor();
    scene.type ("7");
    scene.press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_DOUBLE_EQ (scene.knob.getValue(), 123.4);
    EXPECT_EQ (scene.readout()->getText(), "123.4 ms");
}

TEST (ValueLabelEditing, RecreatedReadoutShowsTheCurrentValueAndIsEditable)
{
    ReadoutScene scene (24);
    scene.knob.setValue (55.5, juce::sendNotificationSync);
    const juce::Component::SafePointer<ValueLabel> before (scene.readout());

    // As on a resize that changes the box size.
    scene.knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 100, 20);
    ASSERT_NE (scene.readout(), nullptr);
    EXPECT_EQ (before.getComponent(), nullptr);
    EXPECT_EQ (scene.readout()->getText(), "55.5 ms");
    EXPECT_TRUE ((bool) scene.readout()->getProperties()[PitchLookAndFeel::vintageValueProperty]);

    scene.openEditor();
    scene.type ("60");
    scene.press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_DOUBLE_EQ (scene.knob.getValue(), 60.0);
}

} // namespace
} // namespace korvane::test
