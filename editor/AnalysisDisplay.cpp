/*
 * Paints the live analysis values over the panel print. paint() applies the editor's layout
 * transform for the current size, then draws four layers in design units, each later one over the
 * earlier: the clip lamp, the text readouts, the tuning meter and the two history curves. The
 * lamp, readouts and meter read the display state's shown snapshot, while the curves read its
 * input and treated histories. The bypass callback is asked on each paint, and only by the meter.
 */
#include "editor/AnalysisDisplay.h"

#include "editor/DisplayText.h"
#include "editor/EditorLayout.h"
#include "style/Fonts.h"
#include "style/Palette.h"

#include <cmath>

namespace korvane
{
namespace
{
namespace el = editorLayout;

using Rect = juce::Rectangle<float>;

const juce::Justification leftAligned = juce::Justification::centredLeft;

void drawTextIn (juce::Graphics& g, const juce::String& text, Rect area)
{
    g.drawText (text, area, leftAligned, true);
}

/** The meter's x for a deviation in cents, held at the ends of the scale. */
float meterX (float cents) noexcept
{
    namespace meter = el::meter;
    // Deviations beyond ±rangeCents are pinned to the scale's ends, so an out-of-range value lands
    // on the last mark instead of off the meter.
    return juce::jlimit (-meter::rangeCents, meter::rangeCents, cents) * meter::unitsPerCent + meter::centreX;
}
} // namespace

AnalysisDisplay::AnalysisDisplay (const DisplayState& displayState, std::function<bool()> bypassed)
    : state (displayState), isBypassed (std::move (bypassed))
{
    // Presses go to the components beneath, and the overlay stays out of the accessibility tree.
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void AnalysisDisplay::paint (juce::Graphics& g)
{
    const auto t = el::computeLayoutTransform (getWidth(), getHeight());
    // A design point p lands at p times the scale plus the offset.
    g.addTransform (juce::AffineTransform::scale (t.scale).translated (t.offsetX, t.offsetY));

    paintClipLamp (g);
    paintReadouts (g);
    paintTuningMeter (g);
    paintPitchHistory (g);
}

void AnalysisDisplay::paintClipLamp (juce::Graphics& g) const
{
    g.setColour (state.isClipLampLit() ? clipLampLit : clipLampDark);
    g.fillEllipse (823.0f, 41.0f, 10.0f, 10.0f);
}

void AnalysisDisplay::paintReadouts (juce::Graphics& g) const
{
    const auto& shown = state.shownSnapshot();
    const juce::String noValue ("--");

    g.setFont (makeConsolasFont (33.0f));
    g.setColour (cream);
    // Unvoiced frames show -- in the note, target and correction readouts.
    drawTextIn (g, shown.voiced ? formatNoteName (shown.detectedNote) : noValue, { 56.0f, 420.0f, 143.0f, 42.0f });
    g.setColour (amber);
    drawTextIn (g, shown.voiced ? formatNoteName (shown.targetNote) : noValue, { 215.0f, 420.0f, 143.0f, 42.0f });

    // While notes held over MIDI choose the target, the target readout says so.
    if (shown.voiced && shown.notesGiven)
    {
        // Right-aligned in a box ending at 353, inside the target readout that spans 215 to 358.
        g.setFont (makeArialFont (9.0f, juce::Font::bold));
        g.drawText ("MIDI", Rect { 315.0f, 424.0f, 38.0f, 12.0f }, juce::Justification::centredRight, true);
    }

    g.setFont (makeConsolasFont (23.0f));
    drawTextIn (g, shown.voiced ? formatCorrectionCents (shown.correctionCents) : noValue, { 374.0f, 425.0f, 140.0f, 34.0f });

    g.setColour (cream.withAlpha (0.58f));
    g.setFont (makeArialFont (9.0f, juce::Font::plain));
    drawTextIn (g, shown.voiced ? formatDetectedHz (shown.detectedHz) : juce::String ("WAITING FOR A NOTE"),
                { 58.0f, 466.0f, 150.0f, 16.0f });
}

void AnalysisDisplay::paintTuningMeter (juce::Graphics& g) const
{
    const auto& shown = state.shownSnapshot();

    // A NaN deviation has no place on the scale; it can only come from a
    // damaged publication, and drawing it would put shapes at NaN coordinates.
    const auto inputCents = (shown.detectedNote - shown.targetNote) * 100.0f;

    if (! shown.voiced || std::isnan (inputCents))
        return;

    g.setColour (cream.withAlpha (0.6f));
    g.fillEllipse (meterX (inputCents) - 3.0f, 515.0f, 6.0f, 6.0f);

    // A detected note of 60.3 against a target of 60 gives 30 cents in; a correction of -27 puts
    // the marker at 3 cents, or on the dot at 30 when bypassed.
    const auto outputCents = isBypassed() ? inputCents : inputCents + shown.correctionCents;

    // The sum can still be NaN when only the correction is, so it is checked on its own.
    if (! std::isnan (outputCents))
    {
        g.setColour (amber);
        g.fillRoundedRectangle (meterX (outputCents) - 2.0f, 509.0f, 4.0f, 18.0f, 1.0f);
    }
}

void AnalysisDisplay::paintPitchHistory (juce::Graphics& g) const
{
    namespace graph = el::graph;
    constexpr auto length = PitchHistory::length;

    const auto strokeCurve = [&g] (const PitchHistory& history, juce::Colour colour, float thickness)
    {
        // A refresh without a note lifts the pen: the next value starts a new
        // stroke, and a lone value between two gaps draws nothing.
        juce::Path path;
        auto penDown = false;

        for (int k = 0; k < length; ++k)
        {
            // k = 0 is the oldest value, so time runs from left to right.
            const auto cents = history.oldestFirst (k);

            if (! std::isfinite (cents))
            {
                penDown = false;
                continue;
            }

            // k = 0 lands on graph::left and k = length - 1 on its right edge, with the slots
            // evenly spaced between.
            const auto x = ((float) k * graph::width) / (float) (length - 1) + graph::left;
            // Positive cents rise above zeroY; clamping holds ±rangeCents at half the graph height
            // in either direction.
            const auto y = graph::zeroY - juce::jlimit (-graph::rangeCents, graph::rangeCents, cents) * graph::height / (2.0f * graph::rangeCents);

            if (penDown)
                path.lineTo (x, y);
            else
                path.startNewSubPath (x, y);

            penDown = true;
        }

        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness));
    };

    // The treated curve is drawn second and thicker, so it lies over the input where the two meet.
    strokeCurve (state.inputHistory(), cream.withAlpha (0.45f), 1.0f);
    strokeCurve (state.treatedHistory(), amber, 1.6f);
}

} // namespace korvane
