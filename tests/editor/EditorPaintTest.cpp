// Probes of the painted window: letter-box margins, the clip lamp, the tuning
// meter's dot and marker, and the pitch-history curves. At 960 x 620 one
// design unit is one pixel, so the probes use design coordinates directly.
#include "EditorTestSupport.h"

#include "style/Palette.h"

#include <cmath>
#include <functional>

namespace korvane::test
{
namespace
{
const auto readoutPanel = readoutPanelFill;

/** Largest difference of the four channels. */
int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

/** colour at the given alpha painted over an opaque background. */
juce::Colour over (juce::Colour background, juce::Colour colour, float alpha)
{
    return background.interpolatedWith (colour, alpha);
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);

    if (channelDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

/** True when the rectangle holds the same pixels in both images. */
bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** Fills both rings through 160 ticks, each tick's published frame chosen by tick index. */
void fillHistory (EditorHarness& h, const std::function<AnalysisFrame (int)>& frameForTick)
{
    for (int k = 0; k < DisplayState::historyLength; ++k)
        h.show (frameForTick (k));
}

// The plot's x of history sample k, oldest first.
float graphX (int k)
{
    return ((float) k * 345.0f) / 159.0f + 550.0f;
}

struct PaintHarness : EditorHarness
{
    PaintHarness() { editor->stopTimer(); }
};
} // namespace

TEST (EditorPaint, LetterBoxMarginsAreTheWindowColourAndThePanelIsCentred)
{
    PaintHarness h;

    struct Case
    {
        int width, height;
        juce::Rectangle<int> margin1, margin2;
        juce::Point<int> panelProbe; // just inside the panel's left edge, mid-height
    };
    const Case cases[] {
        { 1000, 620, { 0, 0, 20, 620 }, { 980, 0, 20, 620 }, { 20 + 16 + 6, 300 } },
        { 960, 700, { 0, 0, 960, 40 }, { 0, 660, 960, 40 }, { 16 + 6, 40 + 300 } },
    };

    for (const auto& c : cases)
    {
        h.editor->setSize (c.width, c.height);
        const auto image = h.render();

        // The corner resizer sits over the bottom-right margin.
        const juce::Rectangle<int> resizer { c.width - 20, c.height - 20, 20, 20 };

        for (const auto& margin : { c.margin1, c.margin2 })
            for (int y = margin.getY(); y < margin.getBottom(); y += 7)
                for (int x = margin.getX(); x < margin.getRight(); x += 3)
                {
                    if (resizer.contains (x, y))
                        continue;

                    ASSERT_TRUE (pixelIs (image, x, y, windowBackground, 0)) << c.width << "x" << c.height;
                }

        // The teal panel starts 16 units into the design area.
        const auto panel = image.getPixelAt (c.panelProbe.x, c.panelProbe.y);
        EXPECT_GT (channelDistance (panel, windowBackground), 20) << c.width << "x" << c.height;
        EXPECT_GT (panel.getBlue(), panel.getRed()) << "teal, not the window colour";
    }
}

TEST (EditorPaint, ClipLampLitAndDark)
{
    PaintHarness h;
    auto& editor = *h.editor;

    h.tick();
    EXPECT_TRUE (pixelIs (h.render(), 828, 46, clipLampDark, 0)) << "dark";

    h.show (silentFrame(), true);
    EXPECT_TRUE (pixelIs (h.render(), 828, 46, clipLampLit, 0)) << "lit";

    h.tick (24);
    ASSERT_TRUE (editor.getDisplayState().isClipLampLit());
    EXPECT_TRUE (pixelIs (h.render(), 828, 46, clipLampLit, 0)) << "lit on the last held tick";

    h.tick();
    EXPECT_TRUE (pixelIs (h.render(), 828, 46, clipLampDark, 0)) << "dark again";
}

// Dot: the input deviation. Marker: the output, which is the dot itself while
// bypassed. Both clamp to the +/-50 cent ends of the scale (x 75 to 485).
TEST (EditorPaint, TuningMeterDotAndMarker)
{
    PaintHarness h;

    const auto dotColour = over (readoutPanel, cream, 0.6f);

    struct Case
    {
        const char* label;
        float detected, target, correction;
        bool bypass;
        float dotX, markerX;
    };
    const Case cases[] {
        { "40 cents sharp, corrected", 60.4f, 60.0f, -40.0f, false, 444.0f, 280.0f },
        { "40 cents sharp, bypassed", 60.4f, 60.0f, -40.0f, true, 444.0f, 444.0f },
        { "80 cents sharp clamps", 60.8f, 60.0f, 0.0f, false, 485.0f, 485.0f },
        { "80 cents flat clamps", 59.2f, 60.0f, 0.0f, false, 75.0f, 75.0f },
        { "20 cents flat, half corrected", 59.8f, 60.0f, 10.0f, false, 198.0f, 239.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        h.setParameter ("bypass", c.bypass ? 1.0f : 0.0f);
        h.show (frame (c.detected, c.target, c.correction));
        const auto image = h.render();

        // The marker is 4 wide and 18 high from y 509, opaque amber.
        const auto mx = (int) std::floor (c.markerX);
        EXPECT_TRUE (pixelIs (image, mx - 1, 511, amber, 0));
        EXPECT_TRUE (pixelIs (image, mx, 524, amber, 0));
        EXPECT_FALSE (pixelIs (image, mx - 4, 511, amber, 60)) << "the marker is only 4 wide";
        EXPECT_FALSE (pixelIs (image, mx + 3, 511, amber, 60)) << "the marker is only 4 wide";

        // The dot, 6 across on the base line; visible where the marker is elsewhere.
        if (std::abs (c.dotX - c.markerX) > 8.0f)
        {
            const auto dx = (int) std::floor (c.dotX);
            // Probes clear of the scale tick that may stand under the dot's centre.
            EXPECT_TRUE (pixelIs (image, dx - 2, 519, dotColour, 4));
            EXPECT_TRUE (pixelIs (image, dx + 1, 519, dotColour, 4));
            EXPECT_TRUE (pixelIs (image, dx, 523, readoutPanel, 1)) << "nothing below the dot";
        }
    }

    // Nothing on the meter without a note: only the scale is left.
    h.setParameter ("bypass", 0.0f);
    h.show (frame (60.4f, 60.0f, -40.0f, false));
    const auto image = h.render();
    EXPECT_TRUE (pixelIs (image, 279, 511, readoutPanel, 1)) << "no marker";
    EXPECT_TRUE (pixelIs (image, 442, 519, readoutPanel, 1)) << "no dot";
}

// A note sung a steady 30 cents sharp and fully corrected: the input curve is
// a line at y = 482 - 30 * 0.55 = 465.5, the treated one lies on the zero line.
TEST (EditorPaint, HistoryCurvesOfASteadyCorrectedNote)
{
    PaintHarness h;
    fillHistory (h, [] (int) { return frame (69.3f, 69.0f, -30.0f); });
    const auto image = h.render();

    const auto inputColour = over (readoutPanel, cream, 0.45f);

    for (const auto x : { 560, 640, 720, 800, 885 })
    {
        SCOPED_TRACE (x);
        // The 1-unit input stroke centred on 465.5 covers exactly row 465.
        EXPECT_TRUE (pixelIs (image, x, 465, inputColour, 3));
        EXPECT_TRUE (pixelIs (image, x, 463, readoutPanel, 1));
        EXPECT_TRUE (pixelIs (image, x, 467, readoutPanel, 1));

        // The 1.6-unit treated stroke on y = 482 covers 80 % of rows 481 and 482.
        for (const auto y : { 481, 482 })
        {
            const auto p = image.getPixelAt (x, y);
            EXPECT_GT (p.getRed(), 170) << "amber at row " << y;
            EXPECT_LT (p.getBlue(), 90) << "amber at row " << y;
        }
    }

    // The curves span the plot from x 550 to 895 and no further.
    EXPECT_TRUE (pixelIs (image, 551, 465, inputColour, 3));
    EXPECT_TRUE (pixelIs (image, 894, 465, inputColour, 3));
    EXPECT_TRUE (pixelIs (image, 548, 465, readoutPanel, 1));
    EXPECT_TRUE (pixelIs (image, 897, 465, readoutPanel, 1));
}

TEST (EditorPaint, HistoryValuesBeyondTheRangeStayOnTheEdgeOfThePlot)
{
    PaintHarness h;
    const juce::Rectangle<int> plot { 540, 415, 365, 130 };

    struct Case
    {
        float beyond, edge;
    };
    for (const auto c : { Case { 150.0f, 100.0f }, Case { -130.0f, -100.0f } })
    {
        SCOPED_TRACE (c.beyond);
        fillHistory (h, [&] (int) { return frame (60.0f + c.beyond / 100.0f, 60.0f, 0.0f); });
        const auto clamped = h.render();
        fillHistory (h, [&] (int) { return frame (60.0f + c.edge / 100.0f, 60.0f, 0.0f); });
        const auto atEdge = h.render();

        EXPECT_TRUE (sameArea (clamped, atEdge, plot));

        const auto edgeY = c.edge > 0 ? 427 : 537;
        EXPECT_GT (channelDistance (atEdge.getPixelAt (700, edgeY), readoutPanel), 40) << "curve drawn on the edge";
    }
}

// One unvoiced tick splits the curve: the segments into and out of it are not drawn.
TEST (EditorPaint, HistoryHasGapsWhereNoNoteWasShown)
{
    PaintHarness h;
    constexpr int gapTick = 80;

    fillHistory (h, [] (int k) { return frame (69.3f, 69.0f, -30.0f, k != gapTick); });
    const auto image = h.render();
    const auto inputColour = over (readoutPanel, cream, 0.45f);

    // The strokes end with butt caps at the samples either side of the gap.
    const auto before = graphX (gapTick - 1);
    const auto after = graphX (gapTick + 1);
    EXPECT_TRUE (pixelIs (image, (int) before - 2, 465, inputColour, 3));
    EXPECT_TRUE (pixelIs (image, (int) after + 1, 465, inputColour, 3));

    for (auto x = (int) std::ceil (before); x < (int) std::floor (after); ++x)
        EXPECT_TRUE (pixelIs (image, x, 465, readoutPanel, 1)) << "gap column " << x;
}

// Isolated voiced ticks have no neighbour to join: nothing is drawn for them,
// so the plot looks the same as with no note at all.
TEST (EditorPaint, IsolatedSamplesAndEmptyRingsDrawNoCurve)
{
    PaintHarness h;
    const juce::Rectangle<int> plot { 545, 420, 360, 122 };

    fillHistory (h, [] (int) { return silentFrame(); });
    const auto empty = h.render();

    fillHistory (h, [] (int k) { return frame (69.3f, 69.0f, -30.0f, k % 2 == 0); });
    const auto isolated = h.render();

    EXPECT_TRUE (sameArea (empty, isolated, plot));

    // Only the grid is in the empty plot: between grid lines it is plain panel.
    for (const auto y : { 440, 465, 495, 525 })
        EXPECT_TRUE (pixelIs (empty, 700, y, readoutPanel, 1)) << y;
}

// Two paints of the same state give the same picture, at every reference size.
TEST (EditorPaint, MidiMarkShowsWhileNotesGivenOverMidiChooseTheTarget)
{
    // The same frame with and without notes given over MIDI: the mark beside
    // the target readout is the only difference, and it goes with the note.
    PaintHarness h;
    const auto mark = juce::Rectangle<int> { 315, 424, 38, 12 };

    auto byScale = frame (57.39f, 57.0f, -39.0f);
    auto byMidi = frame (57.39f, 58.0f, 61.0f);
    byMidi.notesGiven = true;
    auto byMidiUnvoiced = silentFrame();
    byMidiUnvoiced.notesGiven = true;

    // Same history and readouts on both sides, so only the mark can differ.
    const auto render = [&h] (const AnalysisFrame& f)
    {
        fillHistory (h, [&f] (int) { return f; });
        return h.render();
    };

    auto withoutMark = byMidi;
    withoutMark.notesGiven = false;
    const auto plain = render (withoutMark);
    const auto marked = render (byMidi);

    EXPECT_FALSE (sameArea (plain, marked, mark)) << "the mark is drawn";
    EXPECT_TRUE (sameArea (plain, marked, plain.getBounds().withTrimmedTop (mark.getBottom()))) << "nothing below it changes";
    EXPECT_TRUE (sameArea (plain, marked, plain.getBounds().withHeight (mark.getY()))) << "nothing above it changes";
    EXPECT_TRUE (sameArea (plain, marked, plain.getBounds().withTrimmedLeft (mark.getRight()))) << "nothing beside it changes";

    EXPECT_TRUE (sameArea (render (byScale), render (silentFrame()), mark)) << "no mark for the key and scale";
    EXPECT_TRUE (sameArea (render (byMidiUnvoiced), render (silentFrame()), mark)) << "no mark without a note";
}

TEST (EditorPaint, KorvaneLiveIsMarkedLiveBesideTheNameAndNothingElseMoves)
{
    // The two products' windows at every size: LIVE after the name and LIVE
    // INPUT under it in Korvane Live, and not one other pixel different.
    EditorHarness studio, live (korvaneLiveProduct);
    studio.editor->stopTimer();
    live.editor->stopTimer();

    for (const auto size : { juce::Point<int> { 960, 620 }, { 1440, 930 } })
    {
        SCOPED_TRACE (size.toString());
        studio.editor->setSize (size.x, size.y);
        live.editor->setSize (size.x, size.y);
        const auto a = studio.render(), b = live.render();
        const auto scale = (float) size.x / 960.0f;

        // The mark: after "KORVANE" in the title line, left of the clip lamp's caption.
        const auto scaled = [scale] (juce::Rectangle<float> r) { return r.transformedBy (juce::AffineTransform::scale (scale)).toNearestInt(); };
        const auto mark = scaled ({ 150.0f, 28.0f, 120.0f, 35.0f });
        // The line under the name, from where its words part: "... / RECORDED AUDIO" or "... / LIVE INPUT".
        const auto use = scaled ({ 200.0f, 64.0f, 523.0f, 20.0f });
        EXPECT_FALSE (sameArea (a, b, mark)) << "LIVE is printed";
        EXPECT_FALSE (sameArea (a, b, use)) << "what Live is for is printed";

        // Everything else: above the mark, beside it, between it and the
        // line, beside the line, and below it.
        const auto bounds = a.getBounds();
        EXPECT_TRUE (sameArea (a, b, bounds.withHeight (mark.getY())));
        EXPECT_TRUE (sameArea (a, b, bounds.withWidth (mark.getX()).withTop (mark.getY()).withBottom (mark.getBottom())));
        EXPECT_TRUE (sameArea (a, b, bounds.withLeft (mark.getRight()).withTop (mark.getY()).withBottom (mark.getBottom())));
        EXPECT_TRUE (sameArea (a, b, bounds.withTop (mark.getBottom()).withBottom (use.getY())));
        EXPECT_TRUE (sameArea (a, b, bounds.withWidth (use.getX()).withTop (use.getY()).withBottom (use.getBottom())));
        EXPECT_TRUE (sameArea (a, b, bounds.withLeft (use.getRight()).withTop (use.getY()).withBottom (use.getBottom())));
        EXPECT_TRUE (sameArea (a, b, bounds.withTop (use.getBottom())));
    }

    EXPECT_EQ (live.processor.getName(), "Korvane Live");
    EXPECT_EQ (studio.processor.getName(), "Korvane");
}

TEST (EditorPaint, PaintingIsAFunctionOfTheState)
{
    PaintHarness h;
    fillHistory (h, [] (int k) { return frame (69.0f + (float) (k % 40) / 100.0f, 69.0f, -10.0f); });

    for (const auto size : { juce::Point<int> { 960, 620 }, { 1440, 930 }, { 816, 527 } })
    {
        h.editor->setSize (size.x, size.y);
        const auto first = h.render();
        const auto second = h.render();
        EXPECT_TRUE (sameArea (first, second, first.getBounds())) << size.toString();
    }
}
} // namespace korvane::test

namespace korvane::test
{
// The print and the controls are drawn from images kept between repaints;
// these must follow the window size and the controls' values.
TEST (EditorPaint, KeptImagesFollowSizeAndControls)
{
    PaintHarness resized;
    resized.editor->setSize (960, 620);
    resized.render();
    resized.editor->setSize (1440, 930);

    PaintHarness fresh;
    fresh.editor->setSize (1440, 930);
    EXPECT_TRUE (sameArea (resized.render(), fresh.render(), { 0, 0, 1440, 930 })) << "a resize redraws the print";

    PaintHarness h;
    const auto before = h.render();
    h.setParameter ("output", 12.0f);
    const auto turned = h.render();
    const juce::Rectangle<int> outputKnob { 748, 180, 174, 170 };
    EXPECT_FALSE (sameArea (before, turned, outputKnob)) << "the OUTPUT knob shows its new value";

    h.setParameter ("output", 0.0f);
    EXPECT_TRUE (sameArea (before, h.render(), { 0, 0, 960, 620 })) << "and its old one again";
}
} // namespace korvane::test
