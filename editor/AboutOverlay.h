#pragma once

#include <JuceHeader.h>

#include <array>
#include <functional>

namespace korvane
{

/** The DONATE link: a hyperlink to the donation page (a build setting) that
    looks like a text button's caption without the box. Clicking opens the
    page in the system browser, as any hyperlink button does. */
class VintageDonationLink : public juce::HyperlinkButton
{
public:
    VintageDonationLink();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VintageDonationLink)
};

/** The about panel: covers its parent, dims it, and shows a small panel with
    name, version, credit, web-site link, DONATE and CLOSE on a 960 x 410
    design canvas scaled uniformly into its bounds and centred.

    It never hides or deletes itself: CLOSE, Escape (without shift, control or
    alt) and a press outside the panel each call the close callback, which may
    therefore run several times before the owner gets round to removing it. */
class AboutOverlay : public juce::Component
{
public:
    static constexpr float designWidth = 960.0f;
    static constexpr float designHeight = 410.0f;

    /** The panel in design units; presses inside it (right and bottom edges
        excluded) do not close the overlay. */
    static juce::Rectangle<float> getPanelDesignBounds() noexcept { return { 272.0f, 55.0f, 456.0f, 300.0f }; }

    explicit AboutOverlay (std::function<void()> closeCallback);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Design-to-pixel scale and the pixel position of the design origin, as
        computed by the last resized(). */
    float getLayoutScale() const noexcept { return layoutScale; }
    float getLayoutOffsetX() const noexcept { return layoutOffsetX; }
    float getLayoutOffsetY() const noexcept { return layoutOffsetY; }

private:
    void requestClose();
    juce::Rectangle<int> toPixels (juce::Rectangle<float> designArea) const noexcept;

    std::function<void()> onClose;
    std::array<juce::Label, 3> labels; // title, version, credit
    VintageDonationLink donationLink;
    juce::HyperlinkButton websiteLink;
    juce::TextButton closeButton;
    float layoutScale = 1.0f;
    float layoutOffsetX = 0.0f;
    float layoutOffsetY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};

/** The web site's host name as the about panel shows it (no scheme, no path). */
juce::String getWebsiteDisplayName();

} // namespace korvane
