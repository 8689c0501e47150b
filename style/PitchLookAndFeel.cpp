#include "PitchLookAndFeel.h"

#include "ValueLabel.h"

#include <array>
#include <cmath>

namespace korvane
{
namespace
{
using juce::uint8;

constexpr float twoPi = juce::MathConstants<float>::twoPi;

/** A point at angle theta (0 = straight up, clockwise) and distance from the centre. */
juce::Point<float> polar (float cx, float cy, float theta, float distance) noexcept
{
    return { cx + distance * std::sin (theta), cy - distance * std::cos (theta) };
}

void drawRadialLine (juce::Graphics& g, float cx, float cy, float theta, float from, float to, float thickness)
{
    const auto inner = polar (cx, cy, theta, from);
    const auto outer = polar (cx, cy, theta, to);
    g.drawLine (inner.x, inner.y, outer.x, outer.y, thickness);
}

juce::Rectangle<float> circle (float cx, float cy, float radius) noexcept
{
    return { cx - radius, cy - radius, 2.0f * radius, 2.0f * radius };
}

/** How many numbers the scale prints: one on each of its major ticks. */
constexpr int printedNumbers = 5;

/** Number n of the printed scale: evenly spaced from the slider's minimum to
    its maximum, so that on a linear mapping they stand on the major ticks. */
double printedValue (const juce::Slider& slider, int n)
{
    const auto value = juce::jmap ((double) n, 0.0, (double) (printedNumbers - 1), slider.getMinimum(), slider.getMaximum());
    // Rounding must not carry the last one past the end of the range.
    return juce::jlimit (slider.getMinimum(), slider.getMaximum(), value);
}

juce::String printedText (double value, bool signedScale)
{
    const auto whole = juce::roundToInt (value);
    return (signedScale && whole > 0 ? "+" : "") + juce::String (whole);
}
} // namespace

PitchLookAndFeel::PitchLookAndFeel()
{
    setColour (juce::Label::textColourId, cream);
    setColour (juce::Slider::textBoxTextColourId, cream);
    setColour (juce::Slider::textBoxHighlightColourId, lightTeal);
    setColour (juce::TextEditor::textColourId, cream);
    setColour (juce::TextEditor::backgroundColourId, charcoal);
}

namespace
{
bool hasTrueProperty (const juce::Component& component, const char* key)
{
    const auto* value = component.getProperties().getVarPointer (key);
    return value != nullptr && static_cast<bool> (*value);
}
} // namespace

bool PitchLookAndFeel::isValueReadout (const juce::Label& label)
{
    return hasTrueProperty (label, vintageValueProperty);
}

bool PitchLookAndFeel::hasSignedScale (const juce::Slider& slider)
{
    return hasTrueProperty (slider, signedScaleProperty);
}

//==============================================================================
namespace
{
/** Where a knob stands and how far it is turned. Every size scales with the
    scale radius; line thicknesses and the pointer's width stay in pixels. */
struct KnobGeometry
{
    float cx, cy;        // centre
    float scaleRadius;   // the printed scale: 0.42 of the smaller side
    float bodyRadius;    // the knurled body
    float capRadius;     // the brushed cap
    float startAngle;    // the sweep, clockwise from 12 o'clock
    float span;
    float knobAngle;     // where the pointer points
};

/** 21 evenly spaced ticks, every fifth longer and brighter, and five whole
    numbers from the slider's range, each with its own tick where the slider
    maps it (on a skewed parameter, not on the evenly spaced major ticks). */
void drawPrintedScale (juce::Graphics& g, const KnobGeometry& knob, juce::Slider& slider, bool signedScale)
{
    const auto majorTickColour = cream.withAlpha (static_cast<uint8> (0xE6));
    const auto minorTickColour = cream.withAlpha (static_cast<uint8> (0x80));

    for (int i = 0; i <= 20; ++i)
    {
        const auto theta = knob.startAngle + (static_cast<float> (i) / 20.0f) * knob.span;
        const auto major = i % 5 == 0;
        g.setColour (major ? majorTickColour : minorTickColour);
        drawRadialLine (g, knob.cx, knob.cy, theta, (major ? 0.75f : 0.81f) * knob.scaleRadius, 0.88f * knob.scaleRadius, major ? 1.4f : 0.75f);
    }

    const auto r = knob.scaleRadius;
    g.setFont (makeArialFont (juce::jmax (0.16f * r, 10.5f), juce::Font::plain));

    for (int n = 0; n < printedNumbers; ++n)
    {
        const auto value = printedValue (slider, n);
        const auto p = static_cast<float> (slider.valueToProportionOfLength (value));
        const auto theta = knob.startAngle + p * knob.span;

        g.setColour (majorTickColour);
        drawRadialLine (g, knob.cx, knob.cy, theta, 0.75f * r, 0.88f * r, 1.4f);

        const auto label = polar (knob.cx, knob.cy, theta, 1.055f * r);
        g.setColour (cream.withAlpha (static_cast<uint8> (0xDB)));
        g.drawText (printedText (value, signedScale),
                    juce::Rectangle<float> (label.x - 0.24f * r, label.y - 0.1f * r, 0.48f * r, 0.2f * r),
                    juce::Justification::centred, true);
    }
}

/** The shadow under the knob, its stone skirt, the knurled body whose 36
    flat-topped teeth turn with the knob, and the grip ridges, which turn too
    but stay lit from above. */
void drawKnobBody (juce::Graphics& g, const KnobGeometry& knob)
{
    const auto cx = knob.cx, cy = knob.cy;

    // The framework's blur needs a radius of at least one pixel, which a knob
    // under about 12 pixels would not otherwise get.
    {
        juce::Path body;
        body.addEllipse (circle (cx, cy, knob.bodyRadius));
        const auto blurRadius = juce::jmax (1, juce::roundToInt (0.1f * knob.scaleRadius));
        juce::DropShadow (shadow.withAlpha (static_cast<uint8> (0xBF)), blurRadius,
                          { 1, juce::roundToInt (0.08f * knob.scaleRadius) })
            .drawForPath (g, body);
    }

    const auto skirtRadius = 0.7f * knob.scaleRadius;
    const auto skirt = circle (cx, cy, skirtRadius);
    g.setGradientFill (juce::ColourGradient (stone.brighter (0.35f), cx, cy - skirtRadius,
                                             stone.darker (0.65f), cx, cy + skirtRadius, false));
    g.fillEllipse (skirt);
    g.setColour (charcoal);
    g.drawEllipse (skirt, 1.0f);

    juce::Path knurl;

    for (int vertex = 0; vertex < 144; ++vertex)
    {
        const auto theta = knob.knobAngle + static_cast<float> (vertex) * twoPi / 144.0f;
        const auto radius = (vertex & 2) != 0 ? knob.bodyRadius * 0.975f : knob.bodyRadius;
        const auto point = polar (cx, cy, theta, radius);

        if (vertex == 0)
            knurl.startNewSubPath (point);
        else
            knurl.lineTo (point);
    }

    knurl.closeSubPath();
    g.setGradientFill (juce::ColourGradient (knobBodyLit, cx - knob.bodyRadius, cy - knob.bodyRadius,
                                             knobBodyShaded, cx + knob.bodyRadius, cy + knob.bodyRadius, false));
    g.fillPath (knurl);
    g.setColour (shadow);
    g.strokePath (knurl, juce::PathStrokeType (0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    for (int ridge = 0; ridge < 36; ++ridge)
    {
        const auto theta = knob.knobAngle + static_cast<float> (ridge) * twoPi / 36.0f;
        g.setColour (stone.withAlpha (static_cast<uint8> (std::cos (theta) > 0.0f ? 0x33 : 0x12)));
        drawRadialLine (g, cx, cy, theta, 0.87f * knob.bodyRadius, 0.97f * knob.bodyRadius, 1.0f);
    }
}

/** The dark rim and the brushed metal cap with its edges; the brushing does
    not turn with the knob. */
void drawKnobCap (juce::Graphics& g, const KnobGeometry& knob)
{
    const auto cx = knob.cx, cy = knob.cy, radius = knob.capRadius;

    g.setColour (knobCapRim);
    g.fillEllipse (circle (cx, cy, 0.84f * knob.bodyRadius));

    const auto cap = circle (cx, cy, radius);
    g.setGradientFill (juce::ColourGradient (knobCapLit, cx - radius, cy - radius,
                                             knobCapShaded, cx + radius, cy + radius, false));
    g.fillEllipse (cap);

    {
        juce::Graphics::ScopedSaveState brushedArea (g);
        juce::Path capOutline;
        capOutline.addEllipse (cap);
        g.reduceClipRegion (capOutline);
        g.setColour (cream.withAlpha (static_cast<uint8> (0x24)));

        for (auto lineY = cy - radius; lineY < cy + radius; lineY += 1.6f)
            g.drawLine (cx - radius, lineY, cx + radius, lineY, 0.5f);
    }

    const auto outerSide = juce::jmax (2.0f * radius + 1.2f, 0.0f);
    g.setColour (shadow.withAlpha (static_cast<uint8> (0xBF)));
    g.drawEllipse (cx - 0.5f * outerSide, cy - 0.5f * outerSide, outerSide, outerSide, 1.5f);

    const auto innerSide = juce::jmax (2.0f * radius - 1.6f, 0.0f);
    g.setColour (cream.withAlpha (static_cast<uint8> (0x66)));
    g.drawEllipse (cx - 0.5f * innerSide, cy - 0.5f * innerSide, innerSide, innerSide, 0.7f);
}

/** A cream blade in a dark outline, from the cap across the knurl, drawn
    pointing up and turned to the knob angle. */
void drawKnobPointer (juce::Graphics& g, const KnobGeometry& knob)
{
    const auto toKnob = juce::AffineTransform::rotation (knob.knobAngle).translated (knob.cx, knob.cy);

    juce::Path pointerOutline;
    pointerOutline.addRoundedRectangle (-2.9f, -0.9f * knob.bodyRadius, 5.8f, 0.61f * knob.bodyRadius, 1.2f);
    g.setColour (charcoal.withAlpha (static_cast<uint8> (0xD9)));
    g.fillPath (pointerOutline, toKnob);

    juce::Path blade;
    blade.addRoundedRectangle (-1.65f, -0.88f * knob.bodyRadius, 3.3f, 0.57f * knob.bodyRadius, 0.8f);
    g.setColour (cream);
    g.fillPath (blade, toKnob);
}
} // namespace

void PitchLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle,
                                         float rotaryEndAngle, juce::Slider& slider)
{
    KnobGeometry knob {};
    knob.scaleRadius = 0.42f * static_cast<float> (juce::jmin (width, height));
    knob.cx = static_cast<float> (x) + 0.5f * static_cast<float> (width);
    knob.cy = static_cast<float> (y) + 0.5f * static_cast<float> (height);
    knob.bodyRadius = 0.66f * knob.scaleRadius;
    knob.capRadius = 0.63f * knob.bodyRadius;
    knob.startAngle = rotaryStartAngle;
    knob.span = rotaryEndAngle - rotaryStartAngle;
    knob.knobAngle = rotaryStartAngle + sliderPosProportional * knob.span;

    drawPrintedScale (g, knob, slider, hasSignedScale (slider));
    drawKnobBody (g, knob);
    drawKnobCap (g, knob);
    drawKnobPointer (g, knob);
}

//==============================================================================
juce::Label* PitchLookAndFeel::createSliderTextBox (juce::Slider&)
{
    auto* label = new ValueLabel();
    label->getProperties().set (vintageValueProperty, true);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (makeConsolasFont (14.0f));
    label->setColour (juce::Label::textColourId, cream);
    return label;
}

void PitchLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (! isValueReadout (label))
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    const auto w = juce::jmax (static_cast<float> (label.getWidth()) - 1.4f, 0.0f);
    const auto h = juce::jmax (static_cast<float> (label.getHeight()) - 1.4f, 0.0f);
    const juce::Rectangle<float> box (0.7f, 0.7f, w, h);

    g.setGradientFill (juce::ColourGradient (readoutGlassTop, 0.0f, 0.0f,
                                             readoutGlassBottom, 0.0f, h + 0.7f, false));
    g.fillRoundedRectangle (box, 2.0f);

    g.setColour (shadow.withAlpha (static_cast<uint8> (0xD9)));
    g.drawRoundedRectangle (box, 2.0f, 1.1f);

    g.setColour (stone.withAlpha (static_cast<uint8> (0x47)));
    g.drawLine (2.7f, h + 0.7f, w - 1.3f, h + 0.7f, 0.7f);

    // While typing, the editor covers the label; a second copy of the value
    // underneath would show through its edges.
    const juce::Rectangle<float> textArea (3.7f, 0.7f, juce::jmax (w - 6.0f, 0.0f), h);

    // A collapsed box has no room for text; the framework would still centre
    // an 11-pixel line on it, spilling over whatever lies around the label.
    if (label.isBeingEdited() || textArea.isEmpty())
        return;

    g.setFont (makeConsolasFont (juce::jmax (0.55f * h, 11.0f)));
    g.setColour (cream);
    g.drawText (label.getText(), textArea, juce::Justification::centred, true);
}

//==============================================================================
void PitchLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = static_cast<float> (button.getWidth());
    const auto height = static_cast<float> (button.getHeight());
    const juce::Rectangle<float> body (0.7f, 0.7f, juce::jmax (width - 1.4f, 0.0f), juce::jmax (height - 1.4f, 0.0f));
    const auto on = button.getToggleState();

    if (on)
        g.setColour (amber.withAlpha (static_cast<uint8> (0x2E)));
    else
        g.setColour (shadow.withAlpha (static_cast<uint8> (shouldDrawButtonAsHighlighted ? 0x52 : 0x33)));

    g.fillRoundedRectangle (body, 3.0f);

    g.setColour ((on ? amber : cream).withAlpha (static_cast<uint8> (shouldDrawButtonAsDown ? 0xBF : 0x47)));
    g.drawRoundedRectangle (body, 3.0f, 0.8f);
}

void PitchLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = static_cast<float> (button.getWidth());
    const auto height = static_cast<float> (button.getHeight());

    g.setFont (makeArialFont (juce::jmax (0.57f * height, 11.0f), juce::Font::bold));

    const auto textAlpha = shouldDrawButtonAsDown ? 0xA6 : (shouldDrawButtonAsHighlighted ? 0xFF : 0xB2);
    g.setColour (cream.withAlpha (static_cast<uint8> (textAlpha)));

    g.drawFittedText (button.getButtonText(), 3, 0, juce::jmax (button.getWidth() - 6, 0),
                      juce::jmax (button.getHeight(), 0), juce::Justification::centred, 1, 0.0f);

    if (shouldDrawButtonAsHighlighted)
        g.drawLine (8.0f, height - 3.0f, width - 8.0f, height - 3.0f, 0.7f);
}

} // namespace korvane
