#pragma once

#include <JuceHeader.h>

#include <array>

/*  The editor's design grid. Everything in the window is laid out and painted
    in units of a fixed 960 x 620 panel, mapped into the actual window by one
    uniform scale and centred with letter-box margins on the axis that has room
    to spare. Keeping the numbers here lets the layout, the painting and the
    tests agree on one set of rectangles.
*/
namespace korvane::editorLayout
{
inline constexpr float designWidth = 960.0f;
inline constexpr float designHeight = 620.0f;

inline constexpr int minimumWidth = 816;  // 85 % of the design size
inline constexpr int minimumHeight = 527;
inline constexpr int maximumWidth = 1440; // 150 %
inline constexpr int maximumHeight = 930;
inline constexpr double aspectRatio = 960.0 / 620.0;

inline constexpr int numKnobs = 5;
inline constexpr int numSelectors = 3;

/** Design units to pixels: p = offset + scale * u, on both axes. */
struct LayoutTransform
{
    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

/** The uniform scale and the centring offsets for a window of the given pixel size.
    Computed in single precision so every caller places things identically. */
inline LayoutTransform computeLayoutTransform (int width, int height) noexcept
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto s = juce::jmin (w / designWidth, h / designHeight);
    return { s, (w - designWidth * s) * 0.5f, (h - designHeight * s) * 0.5f };
}

/** Rounds to the nearest integer with ties to even, so that 215.5 lands on 216
    and 570.5 on 570 whatever the platform's conversion habits are. */
inline int roundHalfEven (float value) noexcept
{
    return juce::roundToInt (value);
}

/** A rectangle in design units. */
struct DesignRect
{
    float x, y, w, h;
};

/** Maps a design rectangle to pixel bounds; each value is rounded on its own. */
inline juce::Rectangle<int> scaledBounds (DesignRect design, const LayoutTransform& t) noexcept
{
    return { roundHalfEven (design.x * t.scale + t.offsetX),
             roundHalfEven (design.y * t.scale + t.offsetY),
             roundHalfEven (design.w * t.scale),
             roundHalfEven (design.h * t.scale) };
}

/** Knob i sits 177.5 units right of knob i - 1. */
constexpr DesignRect knobArea (int index) noexcept
{
    return { 38.0f + 177.5f * (float) index, 184.0f, 174.0f, 165.0f };
}

/** Selectors in the order key, scale, range. */
inline constexpr std::array<DesignRect, numSelectors> selectorAreas { {
    { 42.0f, 110.0f, 125.0f, 30.0f },
    { 187.0f, 110.0f, 210.0f, 30.0f },
    { 417.0f, 110.0f, 235.0f, 30.0f },
} };

inline constexpr DesignRect bypassButtonArea { 793.0f, 110.0f, 123.0f, 30.0f };
inline constexpr DesignRect aboutButtonArea { 39.0f, 582.0f, 74.0f, 23.0f };
inline constexpr DesignRect donationLinkArea { 132.0f, 582.0f, 92.0f, 23.0f };

/** The knob readouts are 112 x 24 at the design size and scale with the window. */
inline constexpr float knobTextBoxWidth = 112.0f;
inline constexpr float knobTextBoxHeight = 24.0f;
/** The knobs' rotary sweep: 270 degrees clockwise through 12 o'clock, from
    the 7:30 position (1.25 pi) to the 4:30 position (2.75 pi). */
inline constexpr float knobStartAngle = 3.92699099f;
inline constexpr float knobEndAngle = 8.63938046f;

/** The tuning meter: a +/-50 cent scale under the readouts, 4.1 units per cent. */
namespace meter
{
    inline constexpr float centreX = 280.0f;
    inline constexpr float unitsPerCent = 4.1f;
    inline constexpr float baseY = 518.0f;
    inline constexpr float rangeCents = 50.0f;
} // namespace meter

/** The pitch-history graph: 160 refreshes over 345 units, +/-100 cents over 110. */
namespace graph
{
    inline constexpr float left = 550.0f;
    inline constexpr float width = 345.0f;
    inline constexpr float top = 427.0f;
    inline constexpr float height = 110.0f;
    inline constexpr float zeroY = 482.0f;
    inline constexpr float rangeCents = 100.0f;
} // namespace graph
} // namespace korvane::editorLayout
