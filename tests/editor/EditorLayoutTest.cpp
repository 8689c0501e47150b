// Where the window puts its children at the reference sizes and at sizes
// off the aspect ratio, and what the host's resize constrainer allows.
#include "EditorTestSupport.h"

#include "style/PitchLookAndFeel.h"
#include "style/ValueLabel.h"
#include "ui-support/PrintedScale.h"

namespace korvane::test
{
namespace
{
using IntRect = juce::Rectangle<int>;

struct LayoutCase
{
    const char* label;
    int width, height;
    float scale, offsetX, offsetY;
    std::array<int, 5> knobX;
    int knobY, knobWidth, knobHeight;
    int textBoxWidth, textBoxHeight;
    std::array<IntRect, 3> selectors;
    IntRect bypass, about, donation;
};

// Pixel bounds worked out by hand from the design rectangles; the x values of
// knobs 1 and 3 (215.5 and 570.5 units) show the ties-to-even rounding.
const LayoutCase layoutCases[] {
    { "design size 960x620", 960, 620, 1.0f, 0.0f, 0.0f,
      { 38, 216, 393, 570, 748 }, 184, 174, 165, 112, 24,
      { IntRect { 42, 110, 125, 30 }, { 187, 110, 210, 30 }, { 417, 110, 235, 30 } },
      { 793, 110, 123, 30 }, { 39, 582, 74, 23 }, { 132, 582, 92, 23 } },
    { "largest 1440x930", 1440, 930, 1.5f, 0.0f, 0.0f,
      { 57, 323, 590, 856, 1122 }, 276, 261, 248, 168, 36,
      { IntRect { 63, 165, 188, 45 }, { 280, 165, 315, 45 }, { 626, 165, 352, 45 } },
      { 1190, 165, 184, 45 }, { 58, 873, 111, 34 }, { 198, 873, 138, 34 } },
    { "smallest 816x527", 816, 527, 0.85f, 0.0f, 0.0f,
      { 32, 183, 334, 485, 636 }, 156, 148, 140, 95, 20,
      { IntRect { 36, 94, 106, 26 }, { 159, 94, 178, 26 }, { 354, 94, 200, 26 } },
      { 674, 94, 105, 26 }, { 33, 495, 63, 20 }, { 112, 495, 78, 20 } },
    { "too wide 1000x620", 1000, 620, 1.0f, 20.0f, 0.0f,
      { 58, 236, 413, 590, 768 }, 184, 174, 165, 112, 24,
      { IntRect { 62, 110, 125, 30 }, { 207, 110, 210, 30 }, { 437, 110, 235, 30 } },
      { 813, 110, 123, 30 }, { 59, 582, 74, 23 }, { 152, 582, 92, 23 } },
    { "too tall 960x700", 960, 700, 1.0f, 0.0f, 40.0f,
      { 38, 216, 393, 570, 748 }, 224, 174, 165, 112, 24,
      { IntRect { 42, 150, 125, 30 }, { 187, 150, 210, 30 }, { 417, 150, 235, 30 } },
      { 793, 150, 123, 30 }, { 39, 622, 74, 23 }, { 132, 622, 92, 23 } },
};

} // namespace

TEST (EditorLayout, ChildrenLandOnTheScaledDesignGrid)
{
    EditorHarness h;
    auto& editor = *h.editor;

    // Visit a different size first so every case really re-runs the layout.
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (c.label);
        editor.setSize (c.width == 960 && c.height == 620 ? 1440 : 960, 620);
        editor.setSize (c.width, c.height);

        EXPECT_FLOAT_EQ (editor.getLayoutScale(), c.scale);
        EXPECT_NEAR (editor.getLayoutOffsetX(), c.offsetX, 1.0e-4f);
        EXPECT_NEAR (editor.getLayoutOffsetY(), c.offsetY, 1.0e-4f);

        for (int i = 0; i < 5; ++i)
        {
            auto& knob = editor.getKnob (i);
            EXPECT_EQ (knob.getBounds(), IntRect (c.knobX[(size_t) i], c.knobY, c.knobWidth, c.knobHeight)) << "knob " << i;

            auto* textBox = findTextBox (knob);
            ASSERT_NE (textBox, nullptr) << "knob " << i;
            EXPECT_EQ (textBox->getWidth(), c.textBoxWidth) << "knob " << i;
            EXPECT_EQ (textBox->getHeight(), c.textBoxHeight) << "knob " << i;
        }

        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (editor.getSelector (k).getBounds(), c.selectors[(size_t) k]) << "selector " << k;

        EXPECT_EQ (editor.getBypassButton().getBounds(), c.bypass);
        EXPECT_EQ (editor.getAboutButton().getBounds(), c.about);
        ASSERT_NE (editor.getDonationLink(), nullptr);
        EXPECT_EQ (editor.getDonationLink()->getBounds(), c.donation);
    }
}

// The framework builds a slider's text box from the look-and-feel the slider
// sees when it is told of a change, which is easily the default one: every
// readout must be a ValueLabel in the readout style, before and after resizes
// that recreate them.
TEST (EditorLayout, EveryKnobReadoutIsAValueLabelShowingItsValue)
{
    EditorHarness h;
    auto& editor = *h.editor;

    const char* expectedTexts[] { "40.0 ms", "100.0 %", "50.0 %", "440.0 Hz", "0.0 dB" };

    for (const auto size : { juce::Point<int> { 960, 620 }, { 1440, 930 }, { 816, 527 }, { 960, 620 } })
    {
        editor.setSize (size.x, size.y);

        for (int i = 0; i < 5; ++i)
        {
            auto* textBox = findTextBox (editor.getKnob (i));
            ASSERT_NE (textBox, nullptr);
            EXPECT_NE (dynamic_cast<ValueLabel*> (textBox), nullptr) << "knob " << i << " at " << size.toString();
            EXPECT_TRUE (PitchLookAndFeel::isValueReadout (*textBox)) << "knob " << i;
            EXPECT_EQ (textBox->getText(), expectedTexts[i]) << "knob " << i;
            EXPECT_TRUE (textBox->isEditableOnSingleClick()) << "knob " << i;
        }
    }
}

// Each knob prints the scale of its own parameter, readable at every size the
// window can take: the numbers inside the knob (so clear of its readout),
// apart, clockwise, each where the pointer points at that value.
TEST (EditorLayout, EveryKnobPrintsItsParametersScaleAtEverySize)
{
    EditorHarness h;
    auto& editor = *h.editor;

    const std::vector<juce::String> scales[] {
        { "0", "50", "100", "150", "200" },     // RETUNE, ms
        { "0", "25", "50", "75", "100" },       // AMOUNT, %
        { "0", "25", "50", "75", "100" },       // NATURAL, %
        { "430", "435", "440", "445", "450" },  // REFERENCE, Hz
        { "-12", "-6", "0", "+6", "+12" },      // OUTPUT, dB: a level that cuts or boosts
    };

    for (const auto size : { juce::Point<int> { 816, 527 }, { 960, 620 }, { 1440, 930 } })
    {
        editor.setSize (size.x, size.y);

        for (int i = 0; i < 5; ++i)
        {
            SCOPED_TRACE (testing::Message() << "knob " << i << " at " << size.toString());
            auto& knob = editor.getKnob (i);
            const auto area = knob.getLookAndFeel().getSliderLayout (knob).sliderBounds;
            const auto* readout = findTextBox (knob);
            ASSERT_NE (readout, nullptr);
            ASSERT_FALSE (area.intersects (readout->getBounds())) << "the scale's area is clear of the readout";

            EXPECT_TRUE (scaleReadsAsExpected (readPrintedScale (knob, area), scales[i], knob, area));
        }
    }
}

// setSize bypasses the constrainer; a host or the corner resizer goes
// through it, and it must hold the aspect ratio and the size limits.
TEST (EditorLayout, HostResizesKeepTheAspectRatioAndLimits)
{
    EditorHarness h;
    auto& editor = *h.editor;

    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] {
        { 1200, 700, 1200, 775 },
        { 5000, 5000, 1440, 930 },
        { 100, 100, 816, 527 },
        { 1440, 930, 1440, 930 },
    };

    ASSERT_NE (editor.getConstrainer(), nullptr);

    for (const auto& c : cases)
    {
        editor.setBoundsConstrained ({ 0, 0, c.width, c.height });
        EXPECT_EQ (editor.getWidth(), c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ (editor.getHeight(), c.expectedHeight) << c.width << "x" << c.height;
    }

    EXPECT_TRUE (editor.isResizable());
    EXPECT_TRUE (editor.isOpaque());
}
} // namespace korvane::test
