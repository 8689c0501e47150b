#pragma once

#include "editor/EditorLayout.h"
#include "style/PitchLookAndFeel.h"
#include "tools/offscreen/ComponentImage.h"
#include "ui-support/DrawingRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace korvane::test
{

inline constexpr float knobStartAngle = editorLayout::knobStartAngle;
inline constexpr float knobEndAngle = editorLayout::knobEndAngle;

/** Channel-wise comparison of two colours with a tolerance, printed as ARGB on failure. */
inline ::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto differs = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) > tolerance; };

    if (differs (actual.getAlpha(), expected.getAlpha()) || differs (actual.getRed(), expected.getRed())
        || differs (actual.getGreen(), expected.getGreen()) || differs (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not within "
                                             << tolerance << " of " << expected.toDisplayString (true);

    return ::testing::AssertionSuccess();
}

inline juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
}

inline float brightness (juce::Colour c)
{
    return ((float) c.getRed() + (float) c.getGreen() + (float) c.getBlue()) / 3.0f;
}

/** A component that carries a PitchLookAndFeel for the children under test,
    the way the editor does, and paints an opaque backdrop. */
class LookAndFeelHost final : public juce::Component
{
public:
    explicit LookAndFeelHost (juce::Colour backdropColour = juce::Colours::black) : backdrop (backdropColour)
    {
        setLookAndFeel (&lookAndFeel);
    }

    ~LookAndFeelHost() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (backdrop); }

    PitchLookAndFeel lookAndFeel;

private:
    juce::Colour backdrop;
};

/** A knob swept as the editor sweeps its five, without a text box. */
inline std::unique_ptr<juce::Slider> makeKnob (juce::NormalisableRange<double> range, double position,
                                               bool signedScale = false)
{
    auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob->getProperties().set (PitchLookAndFeel::signedScaleProperty, signedScale);
    knob->setRotaryParameters (knobStartAngle, knobEndAngle, true);
    knob->setNormalisableRange (range);
    knob->setValue (knob->proportionOfLengthToValue (position), juce::dontSendNotification);
    return knob;
}

} // namespace korvane::test
