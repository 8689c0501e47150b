#pragma once

// Reads a rotary knob's printed scale back from what it draws, and checks it
// the way a user looks at it. For tests (needs GoogleTest).

#include "ui-support/DrawingRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvane::test
{

/** The texts a knob draws into area at its current value, in drawing order. */
inline std::vector<DrawnText> readPrintedScale (juce::Slider& knob, juce::Rectangle<int> area)
{
    const auto rotary = knob.getRotaryParameters();
    const auto position = (float) knob.valueToProportionOfLength (knob.getValue());

    return record (juce::jmax (area.getRight(), 1), juce::jmax (area.getBottom(), 1), [&] (juce::Graphics& g)
    {
        knob.getLookAndFeel().drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), position,
                                                rotary.startAngleRadians, rotary.endAngleRadians, knob);
    }).texts();
}

/** What a user sees of a knob's numbers: exactly the expected texts, each
    wholly inside the knob's area, none touching another, running clockwise
    from the start of the sweep in increasing value, and each standing where
    the pointer points when the knob is set to that value. */
inline ::testing::AssertionResult scaleReadsAsExpected (const std::vector<DrawnText>& numbers,
                                                        const std::vector<juce::String>& expected,
                                                        juce::Slider& knob, juce::Rectangle<int> area)
{
    juce::StringArray seen;

    for (auto& number : numbers)
        seen.add (number.text);

    if (seen != juce::StringArray (expected.data(), (int) expected.size()))
        return ::testing::AssertionFailure() << "printed " << seen.joinIntoString (" ").quoted();

    const auto rotary = knob.getRotaryParameters();
    const auto span = rotary.endAngleRadians - rotary.startAngleRadians;
    const auto centre = area.toFloat().getCentre();
    constexpr float tolerance = 0.1f; // radians; neighbouring numbers are over a radian apart
    auto previousAngle = -1.0f;

    for (size_t i = 0; i < numbers.size(); ++i)
    {
        const auto& number = numbers[i];

        if (! area.toFloat().contains (number.ink))
            return ::testing::AssertionFailure() << number.text << " at " << number.ink.toString()
                                                 << " is not inside " << area.toString();

        for (size_t j = 0; j < i; ++j)
            if (numbers[j].ink.intersects (number.ink))
                return ::testing::AssertionFailure() << number.text << " overlaps " << numbers[j].text;

        // Clockwise from 12 o'clock, then from the start of the sweep.
        const auto inkCentre = number.ink.getCentre() - centre;
        auto angle = std::atan2 (inkCentre.x, -inkCentre.y);

        while (angle < rotary.startAngleRadians - tolerance)
            angle += juce::MathConstants<float>::twoPi;

        if (angle <= previousAngle)
            return ::testing::AssertionFailure() << number.text << " is not clockwise of the number before it";

        const auto value = number.text.getDoubleValue();
        const auto pointerAngle = rotary.startAngleRadians + (float) knob.valueToProportionOfLength (value) * span;

        if (std::abs (angle - pointerAngle) > tolerance)
            return ::testing::AssertionFailure() << number.text << " stands at " << angle << " rad, the pointer at "
                                                 << value << " points to " << pointerAngle << " rad";

        previousAngle = angle;
    }

    return ::testing::AssertionSuccess();
}

} // namespace korvane::test
