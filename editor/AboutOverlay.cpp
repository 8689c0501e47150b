/*
 * Lays out and draws the about overlay on its 960 x 410 design canvas. resized() derives one
 * uniform scale and a pixel offset that centre the panel. paint() draws the dimming, panel, screws
 * and rules through that same transform in design units, while the labels, links and CLOSE are
 * placed in pixels with toPixels() and get fonts scaled to match. Each close request, whether from
 * CLOSE, Escape or a press outside the panel, goes through requestClose(), which does nothing but
 * call the owner's callback.
 */
#include "AboutOverlay.h"

#include "style/Fonts.h"
#include "style/PanelDrawing.h"
#include "style/Palette.h"

namespace korvane
{
namespace
{
using juce::uint8;

// Design units of the 960 x 410 canvas.
const juce::Rectangle<float> panelShadowArea { 276.0f, 62.0f, 458.0f, 300.0f };
// Child areas in design units, turned into pixel bounds by toPixels() on every resize.
const juce::Rectangle<float> titleArea { 299.0f, 82.0f, 402.0f, 28.0f };
const juce::Rectangle<float> versionArea { 299.0f, 128.0f, 402.0f, 28.0f };
const juce::Rectangle<float> creditArea { 299.0f, 165.0f, 402.0f, 28.0f };
const juce::Rectangle<float> websiteArea { 299.0f, 197.0f, 402.0f, 28.0f };
const juce::Rectangle<float> donationArea { 373.0f, 289.0f, 105.0f, 26.0f };
const juce::Rectangle<float> closeArea { 529.0f, 289.0f, 97.0f, 26.0f };
// The screws sit just inside the panel's corners, which span 272 to 728 across and 55 to 355 down.
const std::array<juce::Point<float>, 4> screwCentres { { { 285.0f, 68.0f }, { 715.0f, 68.0f },
                                                         { 285.0f, 342.0f }, { 715.0f, 342.0f } } };
constexpr float screwSlotAngle = 0.3f;
constexpr float titleHeight = 24.0f;
constexpr float textHeight = 14.0f;
} // namespace

juce::String getWebsiteDisplayName()
{
    return juce::URL (KORVANE_WEBSITE_URL).getDomain();
}

//==============================================================================
VintageDonationLink::VintageDonationLink()
    : juce::HyperlinkButton ("DONATE", juce::URL (KORVANE_DONATION_URL))
{
    setTooltip ("Make a donation");
}

void VintageDonationLink::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    // The caption is 57% of the link's height and never smaller than 11; the 26-unit donation area
    // at scale 1 gives about 14.8.
    g.setFont (makeArialFont (juce::jmax (0.57f * height, 11.0f), juce::Font::bold));

    // Pressed is tested before highlighted, so a press under the pointer shows the dimmer 0xA6
    // rather than full opacity; the idle state is 0xB2.
    const auto alpha = shouldDrawButtonAsDown ? 0xA6 : (shouldDrawButtonAsHighlighted ? 0xFF : 0xB2);
    g.setColour (cream.withAlpha (static_cast<uint8> (alpha)));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);

    if (shouldDrawButtonAsHighlighted)
        g.drawLine (8.0f, height - 3.0f, width - 8.0f, height - 3.0f, 0.7f);
}

//==============================================================================
AboutOverlay::AboutOverlay (std::function<void()> closeCallback)
    : onClose (std::move (closeCallback)),
      websiteLink (getWebsiteDisplayName(), juce::URL (KORVANE_WEBSITE_URL)),
      closeButton ("CLOSE")
{
    setName ("About Korvane");
    setWantsKeyboardFocus (true);

    // The order must match labels and the areas in resized(): index 0 is the title, which gets the
    // larger bold font there.
    const std::array<juce::String, 3> texts { "Korvane", juce::String ("VERSION ") + JucePlugin_VersionString,
                                              "Created by Velmorin" };

    for (size_t i = 0; i < labels.size(); ++i)
    {
        auto& label = labels[i];
        label.setText (texts[i], juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, cream);
        // Presses on the texts must reach the overlay, which decides by position.
        label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }

    closeButton.onClick = [this] { requestClose(); };
    addAndMakeVisible (closeButton);

    addAndMakeVisible (donationLink);

    websiteLink.setColour (juce::HyperlinkButton::textColourId, cream);
    websiteLink.setTooltip ("Visit Velmorin's website");
    addAndMakeVisible (websiteLink);
}

void AboutOverlay::requestClose()
{
    // The owner removes the overlay later; an empty callback simply means
    // nobody listens, which must not throw into the host.
    if (onClose)
        onClose();
}

juce::Rectangle<int> AboutOverlay::toPixels (juce::Rectangle<float> area) const noexcept
{
    // The position gets the offset added, while width and height are only scaled. At scale 1 and
    // offset (-20, 105), the close area becomes x 509, y 394, 97 by 26.
    return { juce::roundToInt (layoutOffsetX + layoutScale * area.getX()),
             juce::roundToInt (layoutOffsetY + layoutScale * area.getY()),
             juce::roundToInt (layoutScale * area.getWidth()),
             juce::roundToInt (layoutScale * area.getHeight()) };
}

void AboutOverlay::paint (juce::Graphics& g)
{
    g.fillAll (shadow.withAlpha (static_cast<uint8> (0xB8)));

    // The dimming above covers every pixel; from here on, drawing is in design units.
    g.addTransform (juce::AffineTransform::scale (layoutScale).translated (layoutOffsetX, layoutOffsetY));

    g.setColour (shadow.withAlpha (static_cast<uint8> (0xA6)));
    g.fillRoundedRectangle (panelShadowArea, 6.0f);

    drawPanel (g, getPanelDesignBounds());

    for (auto centre : screwCentres)
        drawScrew (g, centre, screwSlotAngle);

    g.setColour (cream.withAlpha (static_cast<uint8> (0x59)));
    g.drawLine (301.0f, 119.0f, 699.0f, 119.0f, 0.8f);
    g.drawLine (301.0f, 271.0f, 699.0f, 271.0f, 0.8f);
}

void AboutOverlay::resized()
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    // The smaller ratio keeps the whole canvas inside the bounds. For 960 x 620, the scale is
    // min(1.512, 1) = 1, offsetX = 0 - 20 = -20 and offsetY = (620 - 410) / 2 = 105.
    layoutScale = juce::jmin (height / designHeight, width / designWidth);
    // The panel's design centre is at u = 500, not 480: shift it back to the middle.
    layoutOffsetX = (width - designWidth * layoutScale) * 0.5f - 20.0f * layoutScale;
    layoutOffsetY = (height - designHeight * layoutScale) * 0.5f;

    const std::array<juce::Rectangle<float>, 3> labelAreas { titleArea, versionArea, creditArea };

    for (size_t i = 0; i < labels.size(); ++i)
    {
        labels[i].setBounds (toPixels (labelAreas[i]));
        // Fonts are rebuilt on each resize because their size follows the scale: 24 units bold for
        // the title, 14 plain for the others.
        labels[i].setFont (i == 0 ? makeArialFont (titleHeight * layoutScale, juce::Font::bold)
                                  : makeArialFont (textHeight * layoutScale, juce::Font::plain));
    }

    websiteLink.setBounds (toPixels (websiteArea));
    // false keeps this size instead of fitting the font to the link's height.
    websiteLink.setFont (makeArialFont (textHeight * layoutScale, juce::Font::plain), false,
                         juce::Justification::centred);

    donationLink.setBounds (toPixels (donationArea));
    closeButton.setBounds (toPixels (closeArea));
}

void AboutOverlay::mouseDown (const juce::MouseEvent& event)
{
    // The position is taken in the overlay's own coordinates; the labels pass presses through, so
    // presses on them arrive here too.
    const auto position = event.getEventRelativeTo (this).position;
    const auto panel = getPanelDesignBounds();
    // The panel's edges in pixels, unrounded, by the same mapping as toPixels().
    const auto left = layoutOffsetX + panel.getX() * layoutScale;
    const auto top = layoutOffsetY + panel.getY() * layoutScale;
    const auto right = left + panel.getWidth() * layoutScale;
    const auto bottom = top + panel.getHeight() * layoutScale;

    const auto insidePanel = left <= position.x && position.x < right && top <= position.y && position.y < bottom;

    // Presses inside the panel are ignored here; its buttons and links handle their own.
    if (! insidePanel)
        requestClose();
}

bool AboutOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Escape with shift, control or alt held, and every other key, returns false so the key goes
    // on to other handlers.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown())
    {
        requestClose();
        return true;
    }

    return false;
}

} // namespace korvane
