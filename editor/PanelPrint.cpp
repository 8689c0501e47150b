/*
 * Paints the fixed artwork behind the editor's controls: background, panel, screws, header,
 * captions, readout window, meter scale, graph frame and footer. Everything except the background
 * is drawn in design units after one scale-and-translate transform. The component is opaque, takes
 * no mouse clicks, is hidden from accessibility and is buffered to an image, so the live values
 * painted above it can refresh without this artwork being redrawn. Captions come from the control
 * table, and meter and graph geometry from the layout constants, so the print and the controls
 * share one set of numbers.
 */
#include "editor/PanelPrint.h"

#include "editor/ControlTable.h"
#include "editor/EditorLayout.h"
#include "style/Fonts.h"
#include "style/Palette.h"
#include "style/PanelDrawing.h"

#include <cmath>

namespace korvane
{
namespace
{
namespace el = editorLayout;

using Rect = juce::Rectangle<float>;

const juce::Justification leftAligned = juce::Justification::centredLeft;
const juce::Justification centred = juce::Justification::centred;

void drawTextIn (juce::Graphics& g, const juce::String& text, Rect area, juce::Justification justification)
{
    // The final true makes text that does not fit its area end in an ellipsis instead of spilling
    // past it.
    g.drawText (text, area, justification, true);
}

void paintHeader (juce::Graphics& g, bool live)
{
    g.setColour (cream);
    const auto titleFont = makeArialFont (27.0f, juce::Font::bold);
    g.setFont (titleFont);
    drawTextIn (g, "KORVANE", { 42.0f, 28.0f, 690.0f, 35.0f }, leftAligned);

    // Korvane Live: its mark right after the name, in the lamp's amber, on
    // the same baseline; nothing else on the panel moves.
    if (live)
    {
        // The mark starts 12 units after the measured width of the bold title, which begins at x
        // 42, so it follows the name whatever the font's metrics.
        const auto after = 42.0f + stringWidth (titleFont, "KORVANE") + 12.0f;
        g.setColour (amber);
        g.setFont (makeArialFont (27.0f, juce::Font::plain));
        drawTextIn (g, "LIVE", { after, 28.0f, 120.0f, 35.0f }, leftAligned);
        g.setColour (cream);
    }

    g.setFont (makeArialFont (10.5f, juce::Font::plain));
    g.setColour (cream.withAlpha (0.78f));
    // What each product is for: Korvane corrects recorded takes, Korvane Live
    // a voice or instrument as it is sung or played.
    drawTextIn (g, live ? "MONOPHONIC PITCH CORRECTION / LIVE INPUT" : "MONOPHONIC PITCH CORRECTION / RECORDED AUDIO",
                { 43.0f, 66.0f, 680.0f, 16.0f }, leftAligned);

    // Pilot lamp: always lit.
    g.setColour (amber.withAlpha (0.045f));
    // The lamp is built from the outside in: a faint amber halo 26 units wide, a dark socket of
    // 14, its rim, a graded lens of 9.6 and a small highlight. The first four share the centre
    // (897, 46), and the highlight sits up and left of it.
    g.fillEllipse (884.0f, 33.0f, 26.0f, 26.0f);
    g.setColour (charcoal);
    g.fillEllipse (890.0f, 39.0f, 14.0f, 14.0f);
    g.setColour (stone.darker (0.6f));
    g.drawEllipse (890.2f, 39.2f, 13.6f, 13.6f, 1.0f);
    g.setGradientFill (juce::ColourGradient (amber.brighter (0.35f), 896.0f, 43.0f, amber.darker (0.5f), 899.0f, 50.0f, false));
    g.fillEllipse (892.2f, 41.2f, 9.6f, 9.6f);
    g.setColour (cream.withAlpha (0.65f));
    g.fillEllipse (894.5f, 42.7f, 3.0f, 2.0f);

    // The clip lamp itself is live (AnalysisDisplay); its caption is print.
    g.setColour (cream.withAlpha (0.66f));
    g.setFont (makeArialFont (8.5f, juce::Font::plain));
    drawTextIn (g, "OUTPUT CLIP", { 789.0f, 25.0f, 80.0f, 12.0f }, centred);
}

void paintCaptions (juce::Graphics& g)
{
    g.setColour (cream.withAlpha (0.66f));
    g.setFont (makeArialFont (9.0f, juce::Font::bold));

    // Each selector caption starts at its selector's own x, in a band from y 94 to 107 just above
    // the selectors' top at 110.
    for (size_t k = 0; k < selectorInfos.size(); ++k)
        drawTextIn (g, selectorInfos[k].caption, { el::selectorAreas[k].x, 94.0f, 160.0f, 13.0f }, leftAligned);

    g.setColour (cream.withAlpha (0.17f));
    g.drawLine (43.0f, 151.0f, 916.0f, 151.0f, 0.7f);

    for (size_t i = 0; i < knobInfos.size(); ++i)
    {
        // Halves away from zero here (216 and 571), unlike the knobs' own
        // ties-to-even placement, so captions 1 and 3 sit half a unit right.
        const auto x = std::round (177.5f * (float) i) + 38.0f;

        g.setColour (cream);
        g.setFont (makeArialFont (12.0f, juce::Font::bold));
        // Captions span the knob area's 174-unit width: the top one ends at 180, above the area's
        // top at 184, and the lower one starts at 354, below the area's end at 349.
        drawTextIn (g, knobInfos[i].caption, { x, 162.0f, 174.0f, 18.0f }, centred);

        g.setColour (cream.withAlpha (0.6f));
        g.setFont (makeArialFont (8.5f, juce::Font::plain));
        drawTextIn (g, knobInfos[i].subCaption, { x, 354.0f, 174.0f, 14.0f }, centred);
    }
}

/** The readout window and the labels around the values. */
void paintReadoutWindow (juce::Graphics& g)
{
    const Rect window { 42.0f, 388.0f, 874.0f, 175.0f };
    g.setColour (readoutPanelFill);
    g.fillRoundedRectangle (window, 3.0f);
    g.setColour (cream.withAlpha (0.25f));
    g.drawRoundedRectangle (window, 3.0f, 0.8f);

    g.setFont (makeArialFont (9.0f, juce::Font::bold));
    g.setColour (cream.withAlpha (0.6f));
    drawTextIn (g, "DETECTED", { 58.0f, 402.0f, 135.0f, 14.0f }, leftAligned);
    drawTextIn (g, "TARGET", { 217.0f, 402.0f, 135.0f, 14.0f }, leftAligned);
    drawTextIn (g, "CORRECTION", { 376.0f, 402.0f, 135.0f, 14.0f }, leftAligned);

    g.setColour (cream.withAlpha (0.58f));
    g.setFont (makeArialFont (9.0f, juce::Font::plain));
    drawTextIn (g, "PERMITTED NOTE", { 217.0f, 466.0f, 150.0f, 16.0f }, leftAligned);
    drawTextIn (g, "CENTS", { 376.0f, 466.0f, 130.0f, 16.0f }, leftAligned);
}

void paintMeterScale (juce::Graphics& g)
{
    namespace meter = el::meter;

    g.setColour (cream.withAlpha (0.16f));
    // The baseline runs from 64 to 496, reaching 11 units beyond each end of the ±50 cent span (75
    // to 485).
    g.drawLine (64.0f, meter::baseY, 496.0f, meter::baseY, 1.0f);

    for (int cents = -50; cents <= 50; cents += 10)
    {
        // There is a tick every 10 cents: -50 maps to 280 - 205 = 75 and +50 to 485. The tick at 0
        // is drawn thicker.
        const auto x = (float) cents * meter::unitsPerCent + meter::centreX;
        g.drawLine (x, 514.0f, x, 522.0f, cents == 0 ? 1.7f : 0.7f);
    }

    g.setColour (cream.withAlpha (0.5f));
    g.setFont (makeArialFont (8.0f, juce::Font::plain));
    drawTextIn (g, "-50", { 60.0f, 535.0f, 50.0f, 12.0f }, leftAligned);
    drawTextIn (g, "IN TUNE", { 239.0f, 535.0f, 82.0f, 12.0f }, centred);
    drawTextIn (g, "+50 cents", { 435.0f, 535.0f, 66.0f, 12.0f }, juce::Justification::centredRight);
}

void paintGraphFrame (juce::Graphics& g)
{
    namespace graph = el::graph;

    g.setColour (cream.withAlpha (0.5f));
    g.setFont (makeArialFont (8.5f, juce::Font::bold));
    drawTextIn (g, "PITCH HISTORY / +/-100 CENTS", { graph::left, 401.0f, graph::width, 14.0f }, leftAligned);

    // Five lines from +100 to -100 cents; the zero line stronger.
    for (int i = 0; i < 5; ++i)
    {
        // The lines fall at 427, 454.5, 482, 509.5 and 537, splitting the 110-unit height into
        // quarters, so i = 2 lands on graph::zeroY.
        const auto y = graph::top + (float) i * graph::height * 0.25f;
        g.setColour (cream.withAlpha (i == 2 ? 0.22f : 0.07f));
        g.drawLine (graph::left, y, graph::left + graph::width, y, 0.7f);
    }

    g.setFont (makeArialFont (8.0f, juce::Font::plain));
    g.setColour (cream.withAlpha (0.55f));
    drawTextIn (g, "INPUT", { graph::left, 544.0f, 90.0f, 12.0f }, leftAligned);
    g.setColour (amber);
    drawTextIn (g, "TREATED", { 628.0f, 544.0f, 90.0f, 12.0f }, leftAligned);
}

void paintFooter (juce::Graphics& g)
{
    g.setColour (cream.withAlpha (0.5f));
    g.setFont (makeArialFont (8.0f, juce::Font::plain));
    drawTextIn (g, "DOUBLE-CLICK A KNOB TO RESTORE ITS DEFAULT", { 254.0f, 585.0f, 456.0f, 18.0f }, centred);
    // The version is joined to the literal at compile time, since JucePlugin_VersionString is a
    // string-literal macro.
    drawTextIn (g, "VERSION " JucePlugin_VersionString, { 777.0f, 585.0f, 138.0f, 18.0f }, juce::Justification::centredRight);
}
} // namespace

PanelPrint::PanelPrint (bool liveProduct)
    : live (liveProduct)
{
    setOpaque (true);
    // Neither the print nor any child takes clicks; these go to the editor it sits in.
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setBufferedToImage (true);
}

void PanelPrint::paint (juce::Graphics& g)
{
    // Before the design transform, so the letter-box margins get this colour too.
    g.fillAll (windowBackground);

    // This is the same computation the editor uses to place its controls, so the print lines up
    // with them. The controls' bounds are rounded to pixels, while the print is not.
    const auto t = el::computeLayoutTransform (getWidth(), getHeight());
    // The scale is applied first and the translation second, so a design point u lands at offset +
    // scale * u. At 1440 x 930 the scale is 1.5 with no offsets, and x 42 lands at 63.
    g.addTransform (juce::AffineTransform::scale (t.scale).translated (t.offsetX, t.offsetY));

    // The panel is inset 16 by 12 units inside the design area: 16 + 928 + 16 = 960 and 12 + 596 +
    // 12 = 620.
    drawPanel (g, { 16.0f, 12.0f, 928.0f, 596.0f });

    for (const auto screw : { juce::Point<float> { 29.0f, 26.0f }, { 931.0f, 26.0f }, { 29.0f, 595.0f }, { 931.0f, 595.0f } })
        drawScrew (g, screw, 0.35f);

    // Panel and screws go down first so the text and lines are printed over them. The readout
    // window's fill precedes its own labels.
    paintHeader (g, live);
    paintCaptions (g);
    paintReadoutWindow (g);
    paintMeterScale (g);
    paintGraphFrame (g);
    paintFooter (g);
}

} // namespace korvane
