#pragma once

#include "style/ComponentImage.h"
#include "style/PitchLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace korvane::test
{

inline constexpr float knobStartAngle = 1.25f * juce::MathConstants<float>::pi;
inline constexpr float knobEndAngle = 2.75f * juce::MathConstants<float>::pi;

/** One fill the drawing code asked for, as the software renderer received it. */
struct DrawOp
{
    enum class Kind { path, rect, glyph };

    Kind kind;
    juce::FillType fill;
    juce::Rectangle<float> bounds; // device pixels; empty for glyphs
    juce::Font font;               // the font in effect (meaningful for glyphs)

    juce::Colour colour() const { return fill.colour; }
    bool isGradient() const { return fill.isGradient(); }
};

/** The software renderer, noting every fill and glyph while still painting
    into the image, so a test can check colours exactly where anti-aliasing
    would blur a pixel probe. */
class RecordingContext final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using Base = juce::LowLevelGraphicsSoftwareRenderer;

    explicit RecordingContext (const juce::Image& target) : Base (target) {}

    void setFill (const juce::FillType& newFill) override
    {
        currentFill = newFill;
        Base::setFill (newFill);
    }

    void setFont (const juce::Font& newFont) override
    {
        currentFont = newFont;
        Base::setFont (newFont);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
    {
        ops.push_back ({ DrawOp::Kind::path, currentFill, path.getBoundsTransformed (transform), currentFont });
        Base::fillPath (path, transform);
    }

    void fillRect (const juce::Rectangle<float>& area) override
    {
        ops.push_back ({ DrawOp::Kind::rect, currentFill, area, currentFont });
        Base::fillRect (area);
    }

    void fillRect (const juce::Rectangle<int>& area, bool replace) override
    {
        ops.push_back ({ DrawOp::Kind::rect, currentFill, area.toFloat(), currentFont });
        Base::fillRect (area, replace);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        ops.push_back ({ DrawOp::Kind::glyph, currentFill, {}, currentFont });
        Base::drawGlyph (glyphNumber, transform);
    }

    std::vector<DrawOp> ops;

private:
    juce::FillType currentFill;
    juce::Font currentFont;
};

struct Recording
{
    juce::Image image;
    std::vector<DrawOp> ops;

    std::vector<DrawOp> glyphs() const
    {
        std::vector<DrawOp> result;

        for (auto& op : ops)
            if (op.kind == DrawOp::Kind::glyph)
                result.push_back (op);

        return result;
    }
};

/** Runs a drawing function into a width x height image over backdrop, recording its fills. */
inline Recording record (int width, int height, const std::function<void (juce::Graphics&)>& draw,
                         juce::Colour backdrop = juce::Colours::black)
{
    Recording result { juce::Image (juce::Image::ARGB, width, height, true), {} };
    RecordingContext context (result.image);
    {
        juce::Graphics g (context);
        g.fillAll (backdrop);
        context.ops.clear();
        draw (g);
    }
    result.ops = context.ops;
    return result;
}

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

/** A knob set up as the editor sets up its five: rotary 1.25 pi to 2.75 pi, no text box. */
inline std::unique_ptr<juce::Slider> makeKnob (const juce::String& name, juce::NormalisableRange<double> range,
                                               double position)
{
    auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob->setName (name);
    knob->setRotaryParameters (knobStartAngle, knobEndAngle, true);
    knob->setNormalisableRange (range);
    knob->setValue (knob->proportionOfLengthToValue (position), juce::dontSendNotification);
    return knob;
}

} // namespace korvane::test
