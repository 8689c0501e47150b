// Palette, colour table, fonts and the shared panel and screw drawing.
#include "StyleTestSupport.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace korvane::test
{
namespace
{
using juce::Colour;

/** WCAG 2 relative luminance and contrast ratio (1 to 21). */
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const auto v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    // By value: std::minmax of two temporaries would hand back references to them.
    const auto first = luminance (a), second = luminance (b);
    return (std::max (first, second) + 0.05) / (std::min (first, second) + 0.05);
}

/** The panel as drawn: its middle, and its lightest pixel (the lit corner),
    which text anywhere on it must still stand out from. */
struct PanelSurface
{
    juce::Colour middle, lightest;
};

PanelSurface renderedPanel()
{
    const auto image = record (220, 220, [] (juce::Graphics& g) { drawPanel (g, { 10.0f, 10.0f, 200.0f, 200.0f }); }).image;
    PanelSurface surface { image.getPixelAt (110, 110), image.getPixelAt (110, 110) };

    for (int y = 14; y < 206; ++y)      // inside the edge stroke
        for (int x = 14; x < 206; ++x)
            if (luminance (image.getPixelAt (x, y)) > luminance (surface.lightest))
                surface.lightest = image.getPixelAt (x, y);

    return surface;
}

// Text must stand out from what it is drawn on: 4.5:1 for text at reading
// size (WCAG AA), 3:1 at the least anywhere (large text, the panel's lit corner).
TEST (PitchLookAndFeelColours, TextStandsOutFromWhatItIsDrawnOn)
{
    PitchLookAndFeel look;
    const auto panel = renderedPanel();

    const struct { const char* label; juce::Colour text; juce::Colour background; double minimum; } cases[] {
        { "caption on the panel's middle", look.findColour (juce::Label::textColourId), panel.middle, 4.5 },
        { "caption on the panel's lit corner", look.findColour (juce::Label::textColourId), panel.lightest, 3.0 },
        { "typed text on the text editor", look.findColour (juce::TextEditor::textColourId),
          look.findColour (juce::TextEditor::backgroundColourId), 4.5 },
        { "value readout on the lighter end of its glass", look.findColour (juce::Slider::textBoxTextColourId), readoutGlassBottom, 4.5 },
        { "value readout on its selection", look.findColour (juce::Slider::textBoxTextColourId),
          look.findColour (juce::Slider::textBoxHighlightColourId), 3.0 },
        { "readouts in the window under the meters", cream, readoutPanelFill, 4.5 },
    };

    for (const auto& c : cases)
        EXPECT_GE (contrast (c.text, c.background), c.minimum) << c.label << ": " << c.text.toDisplayString (true) << " on "
                                                              << c.background.toDisplayString (true);
}

// Only the text colours are the look-and-feel's own; every other colour stays
// as the framework's dark scheme has it, so stock controls still look whole.
TEST (PitchLookAndFeelColours, OverridesOnlyTheTextColours)
{
    PitchLookAndFeel look;
    juce::LookAndFeel_V4 plain;

    for (auto id : { (int) juce::Label::textColourId, (int) juce::Slider::textBoxTextColourId, (int) juce::Slider::textBoxHighlightColourId,
                     (int) juce::TextEditor::textColourId, (int) juce::TextEditor::backgroundColourId })
        EXPECT_NE (look.findColour (id), plain.findColour (id)) << juce::String::toHexString (id) << " is not its own";

    for (auto id : { (int) juce::ComboBox::backgroundColourId, (int) juce::PopupMenu::backgroundColourId,
                     (int) juce::TextButton::buttonColourId, (int) juce::TextEditor::outlineColourId,
                     (int) juce::Slider::rotarySliderFillColourId, (int) juce::Label::backgroundColourId })
        EXPECT_EQ (look.findColour (id), plain.findColour (id)) << juce::String::toHexString (id);
}

TEST (Fonts, FallBackToMetricTwinsSoBoldSurvives)
{
    const auto installed = juce::Font::findAllTypefaceNames();

    if (! installed.contains ("Arial") && installed.contains ("Liberation Sans"))
    {
        EXPECT_EQ (getArialFamilyName(), "Liberation Sans");
    }

    if (! installed.contains ("Consolas") && installed.contains ("Inconsolata"))
    {
        EXPECT_EQ (getConsolasFamilyName(), "Inconsolata");
    }

    const auto plain = makeArialFont (20.0f, juce::Font::plain);
    const auto bold = makeArialFont (20.0f, juce::Font::bold);
    EXPECT_EQ (plain.getHeight(), 20.0f);
    // A family the system lacks gives an empty typeface: no bold face, and the
    // ascent grows to the full height, dropping every baseline.
    EXPECT_EQ (plain.getTypefacePtr()->getName(), getArialFamilyName());
    EXPECT_EQ (bold.getTypefacePtr()->getStyle(), "Bold");
    EXPECT_LT (plain.getAscent(), 0.9f * plain.getHeight());
    EXPECT_TRUE (bold.isBold());

    const auto readout = makeConsolasFont (14.0f);
    EXPECT_EQ (readout.getTypefacePtr()->getName(), getConsolasFamilyName());
    EXPECT_EQ (readout.getHeight(), 14.0f);
    // Monospaced, so readout digits do not jitter as values change.
    EXPECT_FLOAT_EQ (stringWidth (readout, "1"), stringWidth (readout, "8"));
}

//==============================================================================
TEST (DrawPanel, BodyFollowsTheFourStopGradientAlongTheDiagonal)
{
    const juce::Rectangle<float> panel (10.0f, 10.0f, 200.0f, 200.0f);
    const auto result = record (220, 220, [&] (juce::Graphics& g) { drawPanel (g, panel); });

    juce::ColourGradient expected (Colour (0xFF286E76), 0.0f, 0.0f, Colour (0xFF09252F), 1.0f, 1.0f, false);
    expected.addColour (0.24, Colour (0xFF21535B));
    expected.addColour (0.68, Colour (0xFF164B53));

    for (auto t : { 0.1f, 0.24f, 0.5f, 0.68f, 0.9f })
    {
        // Pixel whose centre lies at parameter t on the diagonal.
        const auto at = 10.0f + t * 200.0f;
        // Scan lines shift a pixel by at most a few levels.
        EXPECT_TRUE (coloursNear (pixel (result.image, at, at), expected.getColourAtPosition ((double) t), 4)) << "t=" << t;
    }
}

TEST (DrawPanel, EdgeStrokeIsClippedToThePanel)
{
    const auto backdrop = Colour (0xFF808080);
    const auto result = record (220, 220, [] (juce::Graphics& g) { drawPanel (g, { 10.0f, 10.0f, 200.0f, 200.0f }); },
                                backdrop);

    // The dark edge would spill 0.9 pixels outside without the clip.
    EXPECT_EQ (result.image.getPixelAt (9, 100), backdrop);
    EXPECT_EQ (result.image.getPixelAt (210, 100), backdrop);
    EXPECT_EQ (result.image.getPixelAt (100, 9), backdrop);
    EXPECT_LT (brightness (result.image.getPixelAt (10, 100)), 0.7f * brightness (result.image.getPixelAt (14, 100)));
}

// The texture as it shows, enlarged eight times so a line covers whole pixel
// rows: one faint line per unit of height, every third darker and the others
// lighter than the panel under them, not all equally strong, and the same
// pattern wherever and however wide the panel is. (The blending of such faint
// tints loses too much to read each line's exact strength back.)
TEST (DrawPanel, ScanLinesShowAsAFixedFaintTexture)
{
    constexpr float zoom = 8.0f;
    constexpr int firstClearLine = 3; // lines 0 to 2 lie under the edge, the inner highlight and the top glint

    /** Each line's tint as an alpha byte: how far its row moved from the panel
        between the lines, towards cream (positive) or black (negative). */
    const auto lineStrengths = [&] (juce::Rectangle<float> panel, float column)
    {
        const auto image = record ((int) (panel.getRight() * zoom) + 8, (int) (panel.getBottom() * zoom) + 8, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (zoom));
            drawPanel (g, panel);
        }).image;

        const auto sumAt = [&] (float designY)
        {
            const auto c = image.getPixelAt ((int) (column * zoom), (int) std::floor (designY * zoom));
            return (float) c.getRed() + (float) c.getGreen() + (float) c.getBlue();
        };

        std::vector<float> strengths;

        for (int i = firstClearLine; (float) i < panel.getHeight() - 2.0f; ++i)
        {
            const auto onLine = sumAt (panel.getY() + (float) i);
            const auto between = sumAt (panel.getY() + (float) i + 0.5f);
            const auto towards = onLine > between ? (float) cream.getRed() + (float) cream.getGreen() + (float) cream.getBlue() : 0.0f;
            strengths.push_back ((onLine > between ? 255.0f : -255.0f) * (onLine - between) / (towards - between));
        }

        return strengths;
    };

    const auto strengths = lineStrengths ({ 5.0f, 7.0f, 120.0f, 40.7f }, 30.0f);
    ASSERT_EQ (strengths.size(), 36u);

    for (size_t k = 0; k < strengths.size(); ++k)
    {
        const auto line = (size_t) firstClearLine + k;
        SCOPED_TRACE (testing::Message() << "line " << line);

        if (line % 3 == 0)
            EXPECT_LT (strengths[k], -1.5f) << "darker";
        else
            EXPECT_GT (strengths[k], 1.5f) << "lighter";

        EXPECT_LT (std::abs (strengths[k]), 9.0f) << "faint";
    }

    // Not one even hatching: the lighter lines differ in strength.
    std::vector<float> lighter;
    std::copy_if (strengths.begin(), strengths.end(), std::back_inserter (lighter), [] (float v) { return v > 0.0f; });
    const auto [weakest, strongest] = std::minmax_element (lighter.begin(), lighter.end());
    EXPECT_GT (*strongest - *weakest, 1.5f);

    // Another panel of the same height, elsewhere and narrower, shows the same texture.
    const auto elsewhere = lineStrengths ({ 40.0f, 3.0f, 60.0f, 40.7f }, 70.0f);
    ASSERT_EQ (elsewhere.size(), strengths.size());

    for (size_t k = 0; k < strengths.size(); ++k)
        EXPECT_EQ (strengths[k] > 0.0f, elsewhere[k] > 0.0f) << "line " << k + firstClearLine;
}

// A light line just inside the edge and a glint along the top, over the body.
TEST (DrawPanel, InnerHighlightAndTopGlint)
{
    constexpr float zoom = 8.0f;
    const juce::Rectangle<float> panel (5.0f, 5.0f, 120.0f, 40.0f);
    const auto image = record (1040, 400, [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (zoom));
        drawPanel (g, panel);
    }).image;

    const auto at = [&] (float u, float v) { return brightness (pixel (image, u * zoom, v * zoom)); };

    // The top glint runs along y + 2 from x + 4 to the far side less 4.
    EXPECT_GT (at (60.0f, panel.getY() + 2.0f), at (60.0f, panel.getY() + 2.6f) + 3.0f);
    EXPECT_GT (at (60.0f, panel.getY() + 2.0f), at (60.0f, panel.getY() + 3.5f) + 3.0f);
    // The inner highlight, one unit inside the left edge, down the side.
    EXPECT_GT (at (panel.getX() + 1.0f, 25.0f), at (panel.getX() + 1.7f, 25.0f) + 3.0f);
}

// An empty rectangle draws nothing; a rectangle too small for the edge, the
// highlight and the texture still draws only inside itself.
TEST (DrawPanel, EmptyAndTinyRectanglesDrawOnlyInsideThemselves)
{
    const auto backdrop = Colour (0xFF808080);

    for (auto area : { juce::Rectangle<float>(), juce::Rectangle<float> (3.0f, 3.0f, 1.0f, 0.4f),
                       juce::Rectangle<float> (3.0f, 3.0f, 1.5f, 30.0f), juce::Rectangle<float> (20.0f, 5.0f, 8.0f, 3.0f) })
    {
        SCOPED_TRACE (area.toString());
        const auto image = record (40, 40, [&] (juce::Graphics& g) { drawPanel (g, area); }, backdrop).image;
        const auto inside = area.getSmallestIntegerContainer();
        int outsideChanged = 0, insideChanged = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                (inside.contains (x, y) ? insideChanged : outsideChanged) += image.getPixelAt (x, y) != backdrop ? 1 : 0;

        EXPECT_EQ (outsideChanged, 0);

        if (area.isEmpty())
            EXPECT_EQ (insideChanged, 0);
        else
            EXPECT_GT (insideChanged, 0) << "a panel with an area shows";
    }
}

//==============================================================================
TEST (DrawScrew, SlotTurnsWithTheAngleAndTheShadowFallsBelow)
{
    constexpr float zoom = 8.0f;
    const juce::Point<float> centre (10.0f, 10.0f);
    const auto backdrop = juce::Colours::white;

    for (auto angle : { 0.0f, 0.3f, juce::MathConstants<float>::halfPi, -1.0f })
    {
        const auto result = record (160, 160, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (zoom));
            drawScrew (g, centre, angle);
        }, backdrop);

        const auto at = [&] (float along, float across)
        {
            // Screen direction of the slot for a clockwise rotation by angle.
            const auto x = centre.x + along * std::cos (angle) - across * std::sin (angle);
            const auto y = centre.y + along * std::sin (angle) + across * std::cos (angle);
            return pixel (result.image, x * zoom, y * zoom);
        };

        EXPECT_EQ (at (3.0f, 0.0f), charcoal) << "angle " << angle;
        EXPECT_EQ (at (-3.0f, 0.0f), charcoal) << "angle " << angle;
        EXPECT_GT (brightness (at (0.0f, 3.0f)), 100.0f) << "angle " << angle;
        EXPECT_GT (brightness (at (0.0f, -3.0f)), 100.0f) << "angle " << angle;
    }

    const auto result = record (160, 160, [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (zoom));
        drawScrew (g, centre, 0.0f);
    }, backdrop);

    // Drop shadow 1.5 units low: below the head (outline reaches 6.9) there is
    // shadow, above it none.
    EXPECT_TRUE (coloursNear (pixel (result.image, centre.x * zoom, (centre.y + 7.8f) * zoom),
                              backdrop.overlaidWith (Colour (0x8C000000)), 2));
    EXPECT_EQ (pixel (result.image, centre.x * zoom, (centre.y - 7.3f) * zoom), backdrop);
}

} // namespace
} // namespace korvane::test
