// Text buttons and labels: readouts versus the framework's label drawing.
#include "StyleTestSupport.h"

#include "tools/offscreen/HeadlessWindow.h"
#include "ui-support/SamePixels.h"
#include "style/ValueLabel.h"

namespace korvane::test
{
namespace
{
using juce::Colour;

// Each row pairs a toggle state and button state with the ARGB values expected for fill, outline
// and caption, and says whether an underline is drawn.
TEST (ButtonRendering, FillOutlineAndUnderlineFollowToggleHoverAndPress)
{
    const struct
    {
        bool toggled;
        juce::Button::ButtonState state;
        juce::uint32 fill, outline, text;
        bool underline;
    } cases[] {
        { false, juce::Button::buttonNormal, 0x33000000, 0x47E5D7B8, 0xB2E5D7B8, false },
        { false, juce::Button::buttonOver, 0x52000000, 0x47E5D7B8, 0xFFE5D7B8, true },
        { false, juce::Button::buttonDown, 0x52000000, 0xBFE5D7B8, 0xA6E5D7B8, true },
        { true, juce::Button::buttonNormal, 0x2EE6A044, 0x47E6A044, 0xB2E5D7B8, false },
        { true, juce::Button::buttonOver, 0x2EE6A044, 0x47E6A044, 0xFFE5D7B8, true },
        { true, juce::Button::buttonDown, 0x2EE6A044, 0xBFE6A044, 0xA6E5D7B8, true },
    };

    constexpr float zoom = 4.0f;
    // A mid-grey backdrop behind translucent colours, so each expected pixel is computed by
    // overlaying onto it.
    const auto backdrop = Colour (0xFF808080);

    for (auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "toggled " << c.toggled << ", state " << (int) c.state);

        // A fresh host and button per case, so no state carries over from an earlier row.
        LookAndFeelHost host (backdrop);
        juce::TextButton button ("OK");
        host.setSize (200, 30);
        host.addAndMakeVisible (button);
        button.setBounds (host.getLocalBounds());
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // Forces the state directly, with no mouse events.
        button.setState (c.state);

        // Four times enlarged, the 0.8-pixel outline covers whole pixels.
        const auto image = renderComponentToImage (host, zoom);
        const auto midY = 15.0f * zoom;
        // The body is sampled at (20, 8) and the outline at x 0.9 and 199.1, each scaled by zoom
        // and compared within 2. The outline is expected as its colour overlaid on the body, not
        // on the backdrop.
        const auto body = backdrop.overlaidWith (Colour (c.fill));

        EXPECT_TRUE (coloursNear (pixel (image, 20.0f * zoom, 8.0f * zoom), body, 2));
        EXPECT_TRUE (coloursNear (pixel (image, 0.9f * zoom, midY), body.overlaidWith (Colour (c.outline)), 2));
        EXPECT_TRUE (coloursNear (pixel (image, 199.1f * zoom, midY), body.overlaidWith (Colour (c.outline)), 2));

        // The hover underline is 3 pixels above the bottom, in the text colour.
        const auto underlinePixel = pixel (image, 12.0f * zoom, 27.0f * zoom);

        if (c.underline)
            EXPECT_TRUE (coloursNear (underlinePixel, body.overlaidWith (Colour (c.text)), 2));
        else
            EXPECT_TRUE (coloursNear (underlinePixel, body, 2));

        // Caption colour, read from what was drawn.
        const auto recorded = record (200, 30, [&] (juce::Graphics& g) { button.paintEntireComponent (g, true); });
        const auto glyphs = recorded.glyphs();
        ASSERT_EQ (glyphs.size(), 2u);
        EXPECT_EQ (glyphs.front().colour().getARGB(), c.text);
        EXPECT_TRUE (glyphs.front().font.isBold());
    }
}

TEST (ButtonRendering, CaptionFontScalesWithHeightButNotBelowElevenPixels)
{
    // The 26 and 40 rows are both 0.57 times the height (14.82 and 22.8); at 10 that would give
    // 5.7, so the 11-pixel floor applies.
    const struct { int height; float fontHeight; } cases[] { { 10, 11.0f }, { 26, 14.82f }, { 40, 22.8f } };

    for (auto& c : cases)
    {
        LookAndFeelHost host;
        juce::TextButton button ("BYPASS");
        host.addAndMakeVisible (button);
        button.setBounds (0, 0, 120, c.height);

        const auto glyphs = record (120, c.height, [&] (juce::Graphics& g) { button.paintEntireComponent (g, true); }).glyphs();
        ASSERT_EQ (glyphs.size(), 6u) << c.height; // one line, never wrapped
        EXPECT_FLOAT_EQ (glyphs.front().font.getHeight(), c.fontHeight) << c.height;
        // Whatever the height, the caption uses the Arial family.
        EXPECT_EQ (glyphs.front().font.getTypefacePtr()->getName(), getArialFamilyName());
    }
}

//==============================================================================
/** The label drawn under a look-and-feel, on black. */
juce::Image renderLabel (juce::LookAndFeel& look, juce::Label& label, int width = 112, int height = 24)
{
    // The look-and-feel is attached only while recording and detached before returning, so the
    // label holds no reference to it afterwards. jmax keeps the image at least 1 by 1 for zero
    // sizes.
    label.setSize (width, height);
    label.setLookAndFeel (&look);
    auto image = record (juce::jmax (width, 1), juce::jmax (height, 1),
                         [&] (juce::Graphics& g) { label.paintEntireComponent (g, true); }).image;
    label.setLookAndFeel (nullptr);
    return image;
}

TEST (LabelRendering, OnlyATrueReadoutKeyChangesTheFrameworkDrawing)
{
    // The reference is the same text drawn by the stock look-and-feel with cream text; a label
    // that is not a readout must match it pixel for pixel.
    PitchLookAndFeel look;
    juce::LookAndFeel_V4 framework;
    framework.setColour (juce::Label::textColourId, cream);

    juce::Label unmarked ({}, "440.0 Hz");
    const auto expected = renderLabel (framework, unmarked);

    // Only truthy property values make a readout: absent, false and 0 give the framework's
    // drawing, while true and 1 give the readout.
    const struct { const char* label; juce::var value; bool readout; } cases[] {
        { "absent", juce::var(), false },
        { "false", false, false },
        { "0", 0, false },
        { "true", true, true },
        { "1", 1, true },
    };

    for (auto& c : cases)
    {
        juce::Label label ({}, "440.0 Hz");

        if (! c.value.isVoid())
            label.getProperties().set (PitchLookAndFeel::vintageValueProperty, c.value);

        const auto image = renderLabel (look, label);
        EXPECT_EQ (korvane::test::samePixels (image, expected), ! c.readout) << c.label;
        // A readout is a dark teal window, darkest at the top.
        EXPECT_EQ (coloursNear (image.getPixelAt (3, 2), readoutGlassTop, 6), c.readout) << c.label;
    }
}

TEST (LabelRendering, ReadoutTextIsCentredCreamMonospaceScaledToTheBox)
{
    PitchLookAndFeel look;
    // The 12-pixel box gives 11, the same floor as the button caption; the other heights scale up
    // from there.
    const struct { int height; float fontHeight; } cases[] { { 24, 12.43f }, { 12, 11.0f }, { 40, 21.23f } };

    for (auto& c : cases)
    {
        juce::Label label ({}, "12.5 ms");
        label.getProperties().set (PitchLookAndFeel::vintageValueProperty, true);
        // The readout ignores the label's own font, justification and colours.
        label.setFont (makeArialFont (30.0f, juce::Font::plain));
        label.setJustificationType (juce::Justification::left);
        label.setColour (juce::Label::textColourId, juce::Colours::red);
        label.setSize (112, c.height);

        const auto glyphs = record (112, c.height, [&] (juce::Graphics& g) { look.drawLabel (g, label); }).glyphs();
        // Seven characters; the framework 7 draws no glyph for the space, the
        // framework 8 draws it as an empty one.
        ASSERT_EQ (glyphs.size(), JUCE_MAJOR_VERSION >= 8 ? 7u : 6u) << c.height;
        EXPECT_NEAR (glyphs.front().font.getHeight(), c.fontHeight, 0.01f) << c.height;
        EXPECT_EQ (glyphs.front().font.getTypefacePtr()->getName(), getConsolasFamilyName());
        EXPECT_EQ (glyphs.front().colour(), cream);
    }

    // Centred: the ink is balanced left and right in the box.
    juce::Label label ({}, "50.0 %");
    label.getProperties().set (PitchLookAndFeel::vintageValueProperty, true);
    const auto image = renderLabel (look, label);
    // Left starts at the right edge and right at the left edge, so any bright pixel narrows them;
    // ASSERT_LT fails if no ink was found.
    int left = 112, right = 0;

    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 112; ++x)
            if (image.getPixelAt (x, y).getRed() > 150)
                left = juce::jmin (left, x), right = juce::jmax (right, x);

    ASSERT_LT (left, right);
    // The ink centre must be about 3.7 + 104.6 / 2 = 56.0 pixels, the middle of the 112-pixel box,
    // within 1.5.
    EXPECT_NEAR ((float) (left + right + 1) * 0.5f, 3.7f + (110.6f - 6.0f) * 0.5f, 1.5f);
}

TEST (LabelRendering, TinyReadoutsDrawWithoutFailureOrText)
{
    PitchLookAndFeel look;

    // Includes a zero size; record still gets at least a 1 by 1 image, and no case may produce any
    // glyph.
    for (auto [width, height] : { std::pair { 1, 1 }, std::pair { 0, 0 }, std::pair { 112, 1 }, std::pair { 1, 24 } })
    {
        juce::Label label ({}, "40.0 ms");
        label.getProperties().set (PitchLookAndFeel::vintageValueProperty, true);
        label.setSize (width, height);
        const auto glyphs = record (juce::jmax (width, 1), juce::jmax (height, 1),
                                    [&] (juce::Graphics& g) { look.drawLabel (g, label); }).glyphs();
        EXPECT_TRUE (glyphs.empty()) << width << " x " << height;
    }
}

TEST (LabelRendering, ReadoutDrawsNoTextWhileBeingTypedInto)
{
    PitchLookAndFeel look;
    HeadlessWindow window (200, 100);
    window.setLookAndFeel (&look);

    juce::Slider owner;
    // createSliderTextBox returns a label the caller owns, so unique_ptr deletes it.
    std::unique_ptr<juce::Label> readout (look.createSliderTextBox (owner));
    readout->setText ("40.0 ms", juce::dontSendNotification);
    readout->setEditable (true);
    window.addAndMakeVisible (*readout);
    readout->setBounds (10, 10, 112, 24);

    // The same readout draws glyphs before editing and none while its editor is shown.
    EXPECT_FALSE (record (112, 24, [&] (juce::Graphics& g) { look.drawLabel (g, *readout); }).glyphs().empty());

    readout->showEditor();
    ASSERT_TRUE (readout->isBeingEdited());
    EXPECT_TRUE (record (112, 24, [&] (juce::Graphics& g) { look.drawLabel (g, *readout); }).glyphs().empty());

    // The editor is closed, the readout removed and the look-and-feel detached before the look,
    // window and readout are destroyed.
    readout->hideEditor (true);
    window.removeChildComponent (readout.get());
    window.setLookAndFeel (nullptr);
}

} // namespace
} // namespace korvane::test
