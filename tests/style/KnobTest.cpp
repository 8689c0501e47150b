// The knurled rotary knob: pointer angle, knurl, skirt, printed scale.
#include "StyleTestSupport.h"

namespace korvane::test
{
namespace
{
using juce::Colour;
using Range = juce::NormalisableRange<double>;

struct KnobScene
{
    KnobScene (const juce::String& name, Range range, double position, int width, int height)
        : knob (makeKnob (name, range, position))
    {
        host.setSize (width, height);
        host.addAndMakeVisible (*knob);
        knob->setBounds (host.getLocalBounds());
        image = renderComponentToImage (host);
    }

    float radius() const { return 0.42f * (float) juce::jmin (host.getWidth(), host.getHeight()); }
    juce::Point<float> centre() const { return host.getLocalBounds().toFloat().getCentre(); }

    /** The pixel at angle theta (0 up, clockwise) and distance from the centre. */
    Colour at (float theta, float distance) const
    {
        const auto c = centre();
        return pixel (image, c.x + distance * std::sin (theta), c.y - distance * std::cos (theta));
    }

    LookAndFeelHost host;
    std::unique_ptr<juce::Slider> knob;
    juce::Image image;
};

float angleFor (double position)
{
    return knobStartAngle + (float) position * (knobEndAngle - knobStartAngle);
}

TEST (KnobRendering, PointerAndKnurlTurnToThePosition)
{
    constexpr float toothStep = juce::MathConstants<float>::twoPi / 144.0f;

    for (auto position : { 0.0, 0.25, 0.5, 1.0 })
    {
        const KnobScene scene ("AMOUNT", Range (0.0, 100.0), position, 600, 600);
        const auto a = angleFor (position);
        const auto R2 = 0.66f * scene.radius();
        SCOPED_TRACE (testing::Message() << "position " << position);

        // Blade over the dark cap rim; either side of it only the rim.
        EXPECT_TRUE (coloursNear (scene.at (a, 0.75f * R2), cream, 8));
        EXPECT_LT (brightness (scene.at (a - 0.3f, 0.75f * R2)), 50.0f);
        EXPECT_LT (brightness (scene.at (a + 0.3f, 0.75f * R2)), 50.0f);
        // Opposite the pointer: the brushed cap, no blade.
        EXPECT_FALSE (coloursNear (scene.at (a + juce::MathConstants<float>::pi, 0.5f * R2), cream, 8));

        // A tooth starts at the pointer angle; the valley two steps on shows the
        // lighter skirt through it.
        const auto rimDistance = 0.9875f * R2;
        EXPECT_LT (brightness (scene.at (a + 0.5f * toothStep, rimDistance)), 70.0f);
        EXPECT_GT (brightness (scene.at (a + 2.5f * toothStep, rimDistance)), 90.0f);
    }
}

TEST (KnobRendering, NonSquareAreaGivesACentredRoundKnobWithTheSkirtGradient)
{
    const KnobScene scene ("AMOUNT", Range (0.0, 100.0), 0.5, 400, 300);
    const auto R = scene.radius();
    ASSERT_FLOAT_EQ (R, 126.0f);

    // The skirt shows in the ring between the body (0.66 R) and its edge (0.7 R):
    // stone brightened at the top, darkened at the bottom.
    const auto ring = 0.68f * R;
    EXPECT_TRUE (coloursNear (scene.at (0.0f, ring), Colour (0xFFBFBBB4), 4));
    EXPECT_TRUE (coloursNear (scene.at (juce::MathConstants<float>::pi, ring), Colour (0xFF66635D), 4));
    // Left and right the ring is at the same distance, so the knob is round and centred.
    EXPECT_TRUE (coloursNear (scene.at (juce::MathConstants<float>::halfPi, ring),
                              scene.at (-juce::MathConstants<float>::halfPi, ring), 2));
}

TEST (KnobRendering, ScaleNumbersAndTheirTextsSitWhereTheSliderMapsThem)
{
    const struct
    {
        const char* name;
        Range range;
        std::array<double, 5> values;
        std::array<const char*, 5> texts;
    } cases[] {
        { "OUTPUT", Range (-12.0, 12.0), { -12, -6, 0, 6, 12 }, { "-12", "-6", "0", "+6", "+12" } },
        { "REFERENCE", Range (430.0, 450.0), { 430, 435, 440, 445, 450 }, { "430", "435", "440", "445", "450" } },
        { "RETUNE", Range (0.0, 200.0), { 0, 50, 100, 150, 200 }, { "0", "50", "100", "150", "200" } },
        { "NATURAL", Range (0.0, 100.0), { 0, 25, 50, 75, 100 }, { "0", "25", "50", "75", "100" } },
        // A skewed mapping moves the numbers off the evenly spaced major ticks.
        { "AMOUNT", Range (0.0, 100.0, 0.0, 0.4), { 0, 25, 50, 75, 100 }, { "0", "25", "50", "75", "100" } },
    };

    for (auto& c : cases)
    {
        const KnobScene scene (c.name, c.range, 0.3, 300, 300);
        const auto R = scene.radius();
        const auto centre = scene.centre();

        for (size_t i = 0; i < 5; ++i)
        {
            SCOPED_TRACE (testing::Message() << c.name << " " << c.texts[i]);

            // The expected text drawn alone where the scale puts it.
            const auto theta = knobStartAngle
                               + (float) scene.knob->valueToProportionOfLength (c.values[i]) * (knobEndAngle - knobStartAngle);
            const juce::Point<float> label (centre.x + 1.055f * R * std::sin (theta), centre.y - 1.055f * R * std::cos (theta));
            const auto reference = record (300, 300, [&] (juce::Graphics& g)
            {
                g.setFont (makeArialFont (juce::jmax (0.16f * R, 10.5f), juce::Font::plain));
                g.setColour (Colour (0xDBE5D7B8));
                g.drawText (c.texts[i], juce::Rectangle<float> (label.x - 0.24f * R, label.y - 0.1f * R, 0.48f * R, 0.2f * R),
                            juce::Justification::centred, true);
            }).image;

            juce::Rectangle<int> ink;

            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 300; ++x)
                    if (reference.getPixelAt (x, y) != Colour (0xFF000000))
                        ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

            ASSERT_FALSE (ink.isEmpty());
            ink = ink.expanded (1);

            int mismatches = 0;

            for (int y = ink.getY(); y < ink.getBottom(); ++y)
                for (int x = ink.getX(); x < ink.getRight(); ++x)
                    if (! coloursNear (scene.image.getPixelAt (x, y), reference.getPixelAt (x, y), 1))
                        ++mismatches;

            EXPECT_EQ (mismatches, 0) << "in " << ink.toString();
        }
    }
}

TEST (KnobRendering, TickRidgeAndNumberColoursAndTheMinimumNumberSize)
{
    // At 120 pixels 0.16 R is about 8, yet the numbers still fit at 10.5.
    const struct { int size; float fontHeight; } cases[] { { 300, 0.16f * 126.0f }, { 120, 10.5f } };

    for (auto& c : cases)
    {
        LookAndFeelHost host;
        const auto knob = makeKnob ("AMOUNT", Range (0.0, 100.0), 0.4);
        const auto cy = 0.5f * (float) c.size;
        const auto result = record (c.size, c.size, [&] (juce::Graphics& g)
        {
            host.lookAndFeel.drawRotarySlider (g, 0, 0, c.size, c.size, 0.4f, knobStartAngle, knobEndAngle, *knob);
        });
        SCOPED_TRACE (testing::Message() << "size " << c.size);

        int major = 0, minor = 0, litRidges = 0, dimRidges = 0;

        for (auto& op : result.ops)
        {
            const auto argb = op.colour().getARGB();
            major += op.kind == DrawOp::Kind::path && argb == 0xE6E5D7B8 ? 1 : 0;
            minor += op.kind == DrawOp::Kind::path && argb == 0x80E5D7B8 ? 1 : 0;

            // Ridges look lit from above whichever way the knob is turned.
            if (argb == 0x33A9A49B || argb == 0x12A9A49B)
            {
                const auto upper = op.bounds.getCentreY() < cy;
                EXPECT_EQ (argb == 0x33A9A49B, upper) << op.bounds.toString();
                (argb == 0x33A9A49B ? litRidges : dimRidges)++;
            }
        }

        EXPECT_EQ (major, 5 + 5); // five major ticks and five number ticks
        EXPECT_EQ (minor, 16);
        EXPECT_EQ (litRidges + dimRidges, 36);

        const auto glyphs = result.glyphs();
        ASSERT_FALSE (glyphs.empty());

        for (auto& glyph : glyphs)
        {
            EXPECT_FLOAT_EQ (glyph.font.getHeight(), c.fontHeight);
            EXPECT_EQ (glyph.colour().getARGB(), 0xDBE5D7B8u);
        }
    }
}

TEST (KnobRendering, TinyAndEmptyKnobsDrawWithoutFailure)
{
    // Below about 12 pixels the shadow's blur radius would round to zero,
    // which the framework's blur does not accept.
    PitchLookAndFeel look;
    const auto knob = makeKnob ("OUTPUT", Range (-12.0, 12.0), 1.0);

    for (auto size : { 0, 1, 5, 11, 12 })
    {
        const auto drawn = record (juce::jmax (size, 1), juce::jmax (size, 1), [&] (juce::Graphics& g)
        {
            look.drawRotarySlider (g, 0, 0, size, size, 1.0f, knobStartAngle, knobEndAngle, *knob);
        });
        EXPECT_FALSE (drawn.ops.empty()) << size;
    }
}

} // namespace
} // namespace korvane::test
