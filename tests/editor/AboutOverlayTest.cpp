// The about panel: layout, closing rules and the DONATE link.
#include "editor/AboutOverlay.h"
#include "style/StyleTestSupport.h"
#include "tools/offscreen/HeadlessWindow.h"
#include "support/MessagePump.h"

namespace korvane::test
{
namespace
{
using juce::Colour;

/** An overlay covering a window that counts as shown, counting close requests. */
struct OverlayScene
{
    // The look is set on the window before the overlay is added, so the overlay and its children
    // draw with it. Keyboard focus is grabbed here because the escape tests press keys on the
    // window and expect the overlay to receive them.
    OverlayScene (int width, int height) : window (width, height)
    {
        window.setLookAndFeel (&look);
        window.addAndMakeVisible (overlay);
        overlay.setBounds (window.getLocalBounds());
        overlay.grabKeyboardFocus();
    }

    // The overlay is detached and the look cleared before the members are destroyed in reverse
    // order of declaration: overlay, then window, then look.
    ~OverlayScene()
    {
        window.removeChildComponent (&overlay);
        window.setLookAndFeel (nullptr);
    }

    // dynamic_cast gives null when the child at that index is of another type, so a change in the
    // overlay's child order shows up in the tests' null checks rather than as a bad cast.
    template <typename ComponentType>
    ComponentType* child (int index) const
    {
        return dynamic_cast<ComponentType*> (overlay.getChildComponent (index));
    }

    // Declared before the overlay, so the counter is initialised before the overlay's callback can
    // run, and the look outlives the window that uses it.
    int closeRequests = 0;
    PitchLookAndFeel look;
    HeadlessWindow window;
    AboutOverlay overlay { [this] { ++closeRequests; } };
};

// Children in the order the overlay adds them.
constexpr int titleIndex = 0, versionIndex = 1, creditIndex = 2, closeIndex = 3, donateIndex = 4, websiteIndex = 5;

// The expected offsets centre a 1000 × 410 area scaled by the layout scale: at 960 × 620 that
// gives (960 − 1000) / 2 = −20 and (620 − 410) / 2 = 105, and at 1440 × 930 it gives (1440 − 1500)
// / 2 = −30 and (930 − 615) / 2 = 157.5.
TEST (AboutOverlayLayout, ScaleAndOffsetsFollowTheWindow)
{
    const struct { int width, height; float scale, offsetX, offsetY; } cases[] {
        { 960, 620, 1.0f, -20.0f, 105.0f },
        { 1440, 930, 1.5f, -30.0f, 157.5f },
        { 960, 1000, 1.0f, -20.0f, 295.0f },  // tall: letter-boxed top and bottom
        { 2000, 410, 1.0f, 500.0f, 0.0f },    // wide: pillar-boxed left and right
    };

    // Each case builds a fresh scene, so nothing is carried over from the previous window size.
    // Font heights are 24 and 14 at scale 1 and grow with the scale, so at 1.5 the title is 36.
    for (auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        OverlayScene scene (c.width, c.height);
        EXPECT_FLOAT_EQ (scene.overlay.getLayoutScale(), c.scale);
        EXPECT_FLOAT_EQ (scene.overlay.getLayoutOffsetX(), c.offsetX);
        EXPECT_FLOAT_EQ (scene.overlay.getLayoutOffsetY(), c.offsetY);

        auto* title = scene.child<juce::Label> (titleIndex);
        auto* version = scene.child<juce::Label> (versionIndex);
        ASSERT_TRUE (title != nullptr && version != nullptr);
        EXPECT_FLOAT_EQ (title->getFont().getHeight(), 24.0f * c.scale);
        EXPECT_TRUE (title->getFont().isBold());
        EXPECT_FLOAT_EQ (version->getFont().getHeight(), 14.0f * c.scale);
        EXPECT_FALSE (version->getFont().isBold());
    }

    // Child bounds at the reference size: design rectangles moved by the offsets.
    OverlayScene scene (960, 620);
    // At scale 1 each bound is the design rectangle shifted by (−20, 105); the title's 187, for
    // example, is 82 + 105.
    EXPECT_EQ (scene.child<juce::Component> (titleIndex)->getBounds(), juce::Rectangle<int> (279, 187, 402, 28));
    EXPECT_EQ (scene.child<juce::Component> (websiteIndex)->getBounds(), juce::Rectangle<int> (279, 302, 402, 28));
    EXPECT_EQ (scene.child<juce::Component> (donateIndex)->getBounds(), juce::Rectangle<int> (353, 394, 105, 26));
    EXPECT_EQ (scene.child<juce::Component> (closeIndex)->getBounds(), juce::Rectangle<int> (509, 394, 97, 26));
}

TEST (AboutOverlayLayout, TextsLinksAndTooltips)
{
    OverlayScene scene (960, 620);
    EXPECT_EQ (scene.overlay.getName(), "About Korvane");
    EXPECT_TRUE (scene.overlay.getWantsKeyboardFocus());
    EXPECT_EQ (scene.child<juce::Label> (titleIndex)->getText(), "Korvane");
    EXPECT_EQ (scene.child<juce::Label> (versionIndex)->getText(), "VERSION " KORVANE_VERSION);
    EXPECT_EQ (scene.child<juce::Label> (creditIndex)->getText(), "Created by Velmorin");
    EXPECT_EQ (scene.child<juce::TextButton> (closeIndex)->getButtonText(), "CLOSE");

    auto* website = scene.child<juce::HyperlinkButton> (websiteIndex);
    ASSERT_NE (website, nullptr);
    EXPECT_EQ (website->getURL().toString (false), KORVANE_WEBSITE_URL);
    EXPECT_TRUE (juce::String (KORVANE_WEBSITE_URL).startsWith ("https://"));
    // Shown as a bare host name.
    EXPECT_FALSE (website->getButtonText().containsAnyOf (":/"));
    EXPECT_TRUE (juce::String (KORVANE_WEBSITE_URL).contains ("//" + website->getButtonText()));
    EXPECT_EQ (website->getTooltip(), "Visit Velmorin's website");
    EXPECT_EQ (website->findColour (juce::HyperlinkButton::textColourId), cream);

    auto* donate = scene.child<VintageDonationLink> (donateIndex);
    ASSERT_NE (donate, nullptr);
    EXPECT_EQ (donate->getButtonText(), "DONATE");
    EXPECT_EQ (donate->getURL().toString (false), KORVANE_DONATION_URL);
    EXPECT_EQ (donate->getTooltip(), "Make a donation");
}

// The panel edges behave like a half-open rectangle: presses at x 252 or y 160 stay open, while
// presses at x 708 or y 460 close.
TEST (AboutOverlayClosing, PressesOutsideThePanelCloseAndInsideDoNot)
{
    // At 960 x 620 the panel spans x 252 to 708 and y 160 to 460.
    // Presses on the texts must reach the overlay itself, which decides by
    // position; only the buttons keep theirs.
    const struct { const char* label; float x, y; int closes; bool reachesOverlay; } cases[] {
        { "left edge", 252.0f, 300.0f, 0, true },
        { "top edge", 400.0f, 160.0f, 0, true },
        { "right edge", 708.0f, 300.0f, 1, true },
        { "bottom edge", 400.0f, 460.0f, 1, true },
        { "just left", 251.0f, 300.0f, 1, true },
        { "letter-box margin", 480.0f, 20.0f, 1, true },
        { "panel body", 300.0f, 420.0f, 0, true },
        { "title text", 480.0f, 201.0f, 0, true },
        { "version text", 480.0f, 247.0f, 0, true },
        { "credit text", 480.0f, 284.0f, 0, true },
        { "CLOSE", 557.0f, 407.0f, 1, false },
    };

    // This counts presses that are delivered to the overlay itself. With the false flag on the
    // next lines, presses handled by a child do not count.
    struct PressCounter final : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    };

    for (auto& c : cases)
    {
        OverlayScene scene (960, 620);
        PressCounter counter;
        scene.overlay.addMouseListener (&counter, false);
        scene.window.click ({ c.x, c.y });
        // The listener is removed before the counter goes out of scope at the end of the
        // iteration.
        scene.overlay.removeMouseListener (&counter);

        EXPECT_EQ (scene.closeRequests, c.closes) << c.label;
        EXPECT_EQ (counter.presses, c.reachesOverlay ? 1 : 0) << c.label;
    }
}

// Only a plain escape closes the overlay. The modified keys and return must come back as not
// consumed, so that they can travel on to the window's other handlers.
TEST (AboutOverlayClosing, EscapeAloneClosesAndModifiedEscapeTravelsOn)
{
    const struct { const char* label; juce::KeyPress key; bool consumed; } cases[] {
        { "escape", juce::KeyPress (juce::KeyPress::escapeKey), true },
        { "shift escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { "control escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { "alt escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { "return", juce::KeyPress (juce::KeyPress::returnKey), false },
    };

    for (auto& c : cases)
    {
        OverlayScene scene (960, 620);
        ASSERT_TRUE (scene.overlay.hasKeyboardFocus (false));
        // pressKey reports whether the key was consumed, and the close count must match that
        // result.
        EXPECT_EQ (scene.window.pressKey (c.key), c.consumed) << c.label;
        EXPECT_EQ (scene.closeRequests, c.consumed ? 1 : 0) << c.label;
    }
}

TEST (AboutOverlayClosing, RepeatedRequestsBeforeAnAsynchronousCloseAreHarmless)
{
    // The owner's pattern: every request posts a reset of its pointer.
    struct Owner
    {
        void open (juce::Component& parent)
        {
            overlay = std::make_unique<AboutOverlay> ([this]
            {
                ++requests;
                // Every request posts its own reset. Once the first one has run, the later ones
                // reset a pointer that is already null, which does nothing.
                juce::MessageManager::callAsync ([this] { overlay.reset(); });
            });
            parent.addAndMakeVisible (*overlay);
            overlay->setBounds (parent.getLocalBounds());
            overlay->grabKeyboardFocus();
        }

        std::unique_ptr<AboutOverlay> overlay;
        int requests = 0;
    };

    PitchLookAndFeel look;
    HeadlessWindow window (960, 620);
    window.setLookAndFeel (&look);
    Owner owner;
    owner.open (window);

    // Three escapes and one press outside the panel, at (10, 10), give four requests before any
    // posted reset has run.
    for (int i = 0; i < 3; ++i)
        window.pressKey (juce::KeyPress (juce::KeyPress::escapeKey));

    window.click ({ 10.0f, 10.0f });
    EXPECT_EQ (owner.requests, 4);
    ASSERT_NE (owner.overlay, nullptr); // nothing closes synchronously

    // The posted resets run only once the message queue is pumped.
    pumpMessages (50);
    EXPECT_EQ (owner.overlay, nullptr);
    window.setLookAndFeel (nullptr);
}

// An empty std::function throws if it is called, so the overlay must test its callback before
// calling it.
TEST (AboutOverlayClosing, AnEmptyCallbackIsNotAnError)
{
    AboutOverlay overlay ({});
    overlay.setSize (960, 620);
    EXPECT_NO_THROW (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

//==============================================================================
TEST (AboutOverlayRendering, DimsEverythingAndPaintsThePanelWithScrews)
{
    for (auto [width, height, scale] : { std::tuple { 960, 620, 1.0f }, std::tuple { 1440, 930, 1.5f } })
    {
        SCOPED_TRACE (testing::Message() << width << " x " << height);
        const auto backdrop = Colour (0xFF808080);
        LookAndFeelHost host (backdrop);
        host.setSize (width, height);
        AboutOverlay overlay ([] {});
        host.addAndMakeVisible (overlay);
        overlay.setBounds (host.getLocalBounds());

        const auto image = renderComponentToImage (host);
        const auto ox = overlay.getLayoutOffsetX(), oy = overlay.getLayoutOffsetY();
        // This maps a point in the overlay's design coordinates to image pixels, using the same
        // scale and offsets as the layout.
        const auto at = [&] (float u, float v) { return pixel (image, ox + scale * u, oy + scale * v); };

        // The dimming is black at alpha 0xB8 over the grey backdrop. It is checked both in a
        // corner of the window and in the design area left of the panel.
        EXPECT_TRUE (coloursNear (image.getPixelAt (5, 5), backdrop.overlaidWith (Colour (0xB8000000)), 1));
        EXPECT_TRUE (coloursNear (at (20.0f, 200.0f), backdrop.overlaidWith (Colour (0xB8000000)), 1));
        // The screw slots (angle 0.3) cross the screw centres.
        for (auto [u, v] : { std::pair { 285.0f, 68.0f }, std::pair { 715.0f, 68.0f }, std::pair { 285.0f, 342.0f },
                             std::pair { 715.0f, 342.0f } })
            EXPECT_TRUE (coloursNear (at (u, v), charcoal, 2)) << u << ", " << v;

        // Panel body: teal, well away from texts and screws.
        const auto body = at (290.0f, 240.0f);
        // The panel body counts as teal when its green channel exceeds its red channel by more
        // than 30.
        EXPECT_GT (body.getGreen(), body.getRed() + 30);
        // The panel's own shadow falls right and down of it.
        EXPECT_LT (brightness (at (731.0f, 300.0f)), brightness (at (300.0f, 40.0f)));
    }
}

TEST (DonationLink, CaptionColourFollowsHoverAndPressWithUnderlineOnHover)
{
    // All three colours share the same cream RGB value, E5D7B8, and differ only in alpha: B2 when
    // normal, FF on hover and A6 when pressed.
    const struct { juce::Button::ButtonState state; juce::uint32 colour; bool underline; } cases[] {
        { juce::Button::buttonNormal, 0xB2E5D7B8, false },
        { juce::Button::buttonOver, 0xFFE5D7B8, true },
        { juce::Button::buttonDown, 0xA6E5D7B8, true },
    };

    for (auto& c : cases)
    {
        VintageDonationLink link;
        link.setSize (105, 26);
        link.setState (c.state);
        const auto recorded = record (105, 26, [&] (juce::Graphics& g) { link.paintEntireComponent (g, true); });

        const auto glyphs = recorded.glyphs();
        // The six glyphs are the letters of DONATE, and the first one stands for the whole
        // caption.
        ASSERT_EQ (glyphs.size(), 6u);
        EXPECT_EQ (glyphs.front().colour().getARGB(), c.colour);
        EXPECT_TRUE (glyphs.front().font.isBold());
        // The font height is 0.57 of the link's height, so 0.57 × 26 = 14.82.
        EXPECT_FLOAT_EQ (glyphs.front().font.getHeight(), 0.57f * 26.0f);

        // The underline is the only thing 3 pixels above the bottom at x = 10.
        EXPECT_EQ (recorded.image.getPixelAt (10, 23) != Colour (0xFF000000), c.underline) << (int) c.state;
    }
}

} // namespace
} // namespace korvane::test
