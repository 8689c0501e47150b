/*
 * Paints the instrument panel and its screw heads from Palette colours, with every size in the
 * caller's units. drawPanel fills a diagonal gradient, then clips to the rounded outline so the
 * scan lines and edge strokes stay inside the corners. drawScrew stacks a drop shadow, a shaded
 * head, an outline, a turned slot and a rim highlight. Neither keeps state between calls.
 */
#include "PanelDrawing.h"

#include "Palette.h"

#include <cmath>
#include <cstdint>

namespace korvane
{

void drawPanel (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    constexpr float cornerSize = 4.0f;

    // Runs from the lit top-left corner to the shaded bottom-right corner, with teal stops at 24%
    // and 68% of the way.
    juce::ColourGradient body (lightTeal, x, y, panelShadedCorner, x + w, y + h, false);
    body.addColour (0.24, teal.brighter (0.05f));
    body.addColour (0.68, teal);
    g.setGradientFill (body);
    g.fillRoundedRectangle (r, cornerSize);

    // Everything drawn after this, including the edge strokes, stays clipped to the outline until
    // the function returns and the saved state is restored.
    juce::Graphics::ScopedSaveState clipToPanel (g);
    juce::Path outline;
    outline.addRoundedRectangle (r, cornerSize);
    g.reduceClipRegion (outline);

    // Faint scan lines whose strength varies line by line from a fixed integer
    // sequence, so every panel of the same height looks the same.
    const auto lineCount = static_cast<int> (std::floor (h));

    for (int i = 0; i < lineCount; ++i)
    {
        // Unsigned arithmetic wraps, so the sequence is defined for every i. Bits 16 to 19 give n
        // from 0 to 15, so alpha runs from 0.012 to 0.027.
        const auto u = static_cast<std::uint32_t> (-68769) - 432627u * static_cast<std::uint32_t> (i);
        const auto n = static_cast<int> ((u >> 16) & 15u);
        const auto alpha = 0.012f + 0.001f * static_cast<float> (n);

        // Every third line darkens the panel and the others lighten it.
        g.setColour ((i % 3 == 0 ? shadow : cream).withAlpha (alpha));
        g.drawLine (x, y + static_cast<float> (i), x + w, y + static_cast<float> (i), 0.55f);
    }

    g.setColour (cream.withAlpha (static_cast<juce::uint8> (0x24)));
    // jmax keeps a panel under 2 units wide or tall from getting a negative size.
    g.drawRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 3.0f, 0.8f);

    g.setColour (shadow.withAlpha (static_cast<juce::uint8> (0xA6)));
    g.drawRoundedRectangle (r, cornerSize, 1.8f);

    g.setColour (cream.withAlpha (static_cast<juce::uint8> (0x1F)));
    g.drawLine (x + 4.0f, y + 2.0f, x + w - 4.0f, y + 2.0f, 1.0f);
}

void drawScrew (juce::Graphics& g, juce::Point<float> centre, float slotAngleRadians)
{
    const auto cx = centre.x, cy = centre.y;

    g.setColour (shadow.withAlpha (static_cast<juce::uint8> (0x8C)));
    // Centred 1.5 units below the head and 1 unit wider on each side.
    g.fillEllipse (cx - 7.5f, cy - 6.0f, 15.0f, 15.0f);

    const juce::Rectangle<float> head (cx - 6.5f, cy - 6.5f, 13.0f, 13.0f);
    g.setGradientFill (juce::ColourGradient (stone.brighter (0.35f), cx - 4.0f, cy - 5.0f,
                                             stone.darker (0.6f), cx + 5.0f, cy + 6.0f, false));
    g.fillEllipse (head);

    g.setColour (shadow.withAlpha (static_cast<juce::uint8> (0xBF)));
    g.drawEllipse (head, 0.8f);

    juce::Path slot;
    // Built around the origin so that the rotation turns the slot about its own middle before it
    // is moved to the centre.
    slot.addRoundedRectangle (-4.8f, -1.0f, 9.6f, 2.0f, 0.6f);
    g.setColour (charcoal);
    g.fillPath (slot, juce::AffineTransform::rotation (slotAngleRadians).translated (cx, cy));

    g.setColour (cream.withAlpha (static_cast<juce::uint8> (0x33)));
    g.drawEllipse (cx - 5.7f, cy - 5.7f, 11.4f, 11.4f, 0.6f);
}

} // namespace korvane
