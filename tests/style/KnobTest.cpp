// The knurled rotary knob: pointer and knurl turning with the value, the
// round body, the printed scale as a user reads it, and tiny sizes.
#include "StyleTestSupport.h"

#include "ui-support/PrintedScale.h"

namespace korvane::test
{
namespace
{
using juce::Colour;
using Range = juce::NormalisableRange<double>;

struct KnobScene
{
    KnobScene (Range range, double position, int width, int height, bool signedScale = false)
        : knob (makeKnob (range, position, signedScale))
    {
        host.setSize (width, height);
        host.addAndMakeVisible (*knob);
        knob->setBounds (host.getLocalBounds());
        image = renderComponentToImage (host);
    }

    /** The radius of the printed scale: the knob fills 0.42 of its smaller side. */
    float scaleRadius() const { return 0.42f * (float) juce::jmin (host.getWidth(), host.getHeight()); }
    float bodyRadius() const { return 0.66f * scaleRadius(); }
    juce::Point<float> centre() const { return host.getLocalBounds().toFloat().getCentre(); }

    /** The pixel at angle theta (0 up, clockwise) and distance from the centre. */
    Colour at (float theta, float distance) const
    {
        const auto c = centre();
        return pixel (image, c.x + distance * std::sin (theta), c.y - distance * std::cos (theta));
    }

    /** The brightest pixel within a pixel of that point: a thin line's peak,
        wherever anti-aliasing put it. */
    float peakAt (float theta, float distance) const
    {
        const auto c = centre();
        const auto x = (int) std::floor (c.x + distance * std::sin (theta));
        const auto y = (int) std::floor (c.y - distance * std::cos (theta));
        auto peak = 0.0f;

        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                peak = juce::jmax (peak, brightness (image.getPixelAt (x + dx, y + dy)));

        return peak;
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
        const KnobScene scene (Range (0.0, 100.0), position, 600, 600);
        const auto a = angleFor (position);
        const auto body = scene.bodyRadius();
        SCOPED_TRACE (testing::Message() << "position " << position);

        // Blade over the dark cap rim; either side of it only the rim.
        EXPECT_TRUE (coloursNear (scene.at (a, 0.75f * body), cream, 8));
        EXPECT_LT (brightness (scene.at (a - 0.3f, 0.75f * body)), 50.0f);
        EXPECT_LT (brightness (scene.at (a + 0.3f, 0.75f * body)), 50.0f);
        // Opposite the pointer: the brushed cap, no blade.
        EXPECT_FALSE (coloursNear (scene.at (a + juce::MathConstants<float>::pi, 0.5f * body), cream, 8));

        // A tooth starts at the pointer angle; the valley two steps on shows the
        // lighter skirt through it.
        const auto rimDistance = 0.9875f * body;
        EXPECT_LT (brightness (scene.at (a + 0.5f * toothStep, rimDistance)), 70.0f);
        EXPECT_GT (brightness (scene.at (a + 2.5f * toothStep, rimDistance)), 90.0f);
    }
}

TEST (KnobRendering, NonSquareAreaGivesACentredRoundKnobWithTheSkirtGradient)
{
    const KnobScene scene (Range (0.0, 100.0), 0.5, 400, 300);
    ASSERT_FLOAT_EQ (scene.scaleRadius(), 126.0f);

    // The skirt shows in the ring between the body and its own edge: lit
    // stone at the top, shaded stone at the bottom.
    const auto ring = 0.68f * scene.scaleRadius();
    EXPECT_TRUE (coloursNear (scene.at (0.0f, ring), stone.brighter (0.35f), 4));
    EXPECT_TRUE (coloursNear (scene.at (juce::MathConstants<float>::pi, ring), stone.darker (0.65f), 4));
    // Left and right the ring is at the same distance, so the knob is round and centred.
    EXPECT_TRUE (coloursNear (scene.at (juce::MathConstants<float>::halfPi, ring),
                              scene.at (-juce::MathConstants<float>::halfPi, ring), 2));
}

// Every fifth of the 21 ticks is longer and brighter; the grip ridges on the
// body look lit from above however far the knob is turned.
TEST (KnobRendering, MajorTicksStandOutAndRidgesAreLitFromAbove)
{
    constexpr float tickStep = 1.5f * juce::MathConstants<float>::pi / 20.0f;
    constexpr float ridgeStep = juce::MathConstants<float>::twoPi / 36.0f;

    for (auto position : { 0.0, 0.37, 1.0 })
    {
        // The numbers' own ticks stand on the major ones here (a linear
        // range), so the minor ticks probed carry no number.
        const KnobScene scene (Range (0.0, 100.0), position, 600, 600);
        const auto r = scene.scaleRadius();
        SCOPED_TRACE (testing::Message() << "position " << position);

        for (int tick : { 0, 10, 20 })
        {
            const auto theta = knobStartAngle + (float) tick * tickStep;
            EXPECT_GT (scene.peakAt (theta, 0.78f * r), 150.0f) << "major tick " << tick << " reaches inwards";
            EXPECT_GT (scene.peakAt (theta, 0.85f * r), 150.0f) << "major tick " << tick;
        }

        for (int tick : { 1, 3, 7, 9 })
        {
            const auto theta = knobStartAngle + (float) tick * tickStep;
            EXPECT_LT (scene.peakAt (theta, 0.78f * r), 20.0f) << "minor tick " << tick << " is short";
            EXPECT_GT (scene.peakAt (theta, 0.85f * r), 40.0f) << "minor tick " << tick << " is there";
            EXPECT_LT (scene.peakAt (theta, 0.85f * r), scene.peakAt (knobStartAngle, 0.85f * r) - 30.0f)
                << "minor tick " << tick << " is dimmer than a major one";
        }

        // A ridge stands at the pointer angle and every tenth of a turn from
        // it; compare each with the body just beside it.
        const auto knobAngle = angleFor (position);
        const auto ridgeDistance = 0.92f * scene.bodyRadius();
        auto upperLift = 0.0f, lowerLift = 0.0f;
        int upper = 0, lower = 0;

        for (int j = 0; j < 36; ++j)
        {
            const auto theta = knobAngle + (float) j * ridgeStep;
            const auto lift = scene.peakAt (theta, ridgeDistance) - brightness (scene.at (theta + 0.5f * ridgeStep, ridgeDistance));

            if (std::cos (theta) > 0.3f)
                upperLift += lift, ++upper;
            else if (std::cos (theta) < -0.3f)
                lowerLift += lift, ++lower;
        }

        ASSERT_TRUE (upper > 0 && lower > 0);
        EXPECT_GT (upperLift / (float) upper, 2.0f * lowerLift / (float) lower + 5.0f)
            << "ridges above the centre catch more light than those below";
    }
}

// The five numbers come from the knob's range, five evenly spaced whole
// values, signed only where the knob asks for it; they stay inside the knob,
// apart from each other and in clockwise order, each where the pointer points
// at that value. A skewed mapping moves them off the evenly spaced ticks.
TEST (KnobScale, NumbersComeFromTheRangeAndStandWhereThePointerPoints)
{
    const struct
    {
        const char* label;
        Range range;
        bool signedScale;
        std::vector<juce::String> texts;
    } cases[] {
        { "gain in dB, signed", Range (-12.0, 12.0), true, { "-12", "-6", "0", "+6", "+12" } },
        { "the same range unsigned", Range (-12.0, 12.0), false, { "-12", "-6", "0", "6", "12" } },
        { "reference in Hz", Range (430.0, 450.0), false, { "430", "435", "440", "445", "450" } },
        { "speed in ms", Range (0.0, 200.0), false, { "0", "50", "100", "150", "200" } },
        { "percent", Range (0.0, 100.0), false, { "0", "25", "50", "75", "100" } },
        { "a parameter's step does not matter", Range (0.0, 100.0, 0.1), true, { "0", "+25", "+50", "+75", "+100" } },
        { "skewed mapping", Range (0.0, 100.0, 0.0, 0.4), false, { "0", "25", "50", "75", "100" } },
    };

    // The editor's knob areas at its smallest, design and largest sizes, and a big square one.
    const juce::Point<int> sizes[] { { 148, 120 }, { 174, 141 }, { 261, 212 }, { 300, 300 } };

    for (auto& c : cases)
    {
        for (auto size : sizes)
        {
            SCOPED_TRACE (testing::Message() << c.label << " at " << size.toString());
            const KnobScene scene (c.range, 0.3, size.x, size.y, c.signedScale);
            const auto area = scene.knob->getLocalBounds();
            const auto numbers = readPrintedScale (*scene.knob, area);

            EXPECT_TRUE (scaleReadsAsExpected (numbers, c.texts, *scene.knob, area));

            for (auto& number : numbers)
                EXPECT_TRUE (coloursNear (number.colour, cream, 0x30)) << number.text << ": cream, slightly dimmed";
        }
    }

    // On the skewed knob the middle number has left the middle major tick.
    const KnobScene skewed (Range (0.0, 100.0, 0.0, 0.4), 0.3, 300, 300);
    const auto middle = readPrintedScale (*skewed.knob, skewed.knob->getLocalBounds())[2].ink.getCentre() - skewed.centre();
    const auto middleTick = angleFor (0.5);
    EXPECT_GT (std::abs (std::atan2 (middle.x, -middle.y) + juce::MathConstants<float>::twoPi - middleTick), 0.5f);
}

TEST (KnobScale, NumbersKeepAReadableSizeOnSmallKnobs)
{
    // The numbers grow with the knob but never below 10.5 pixels.
    const struct { int size; float fontHeight; } cases[] { { 300, 0.16f * 126.0f }, { 120, 10.5f }, { 40, 10.5f } };

    for (auto& c : cases)
    {
        const KnobScene scene (Range (0.0, 100.0), 0.4, c.size, c.size);
        const auto numbers = readPrintedScale (*scene.knob, scene.knob->getLocalBounds());
        ASSERT_EQ (numbers.size(), 5u) << c.size;

        for (auto& number : numbers)
            EXPECT_FLOAT_EQ (number.font.getHeight(), c.fontHeight) << c.size << ": " << number.text;
    }
}

TEST (KnobRendering, TinyAndEmptyKnobsDrawWithoutFailure)
{
    // Below about 12 pixels the shadow's blur radius would round to zero,
    // which the framework's blur does not accept.
    PitchLookAndFeel look;
    const auto knob = makeKnob (Range (-12.0, 12.0), 1.0, true);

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
