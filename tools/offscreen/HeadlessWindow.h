#pragma once

#include <JuceHeader.h>

#include <memory>

namespace korvane
{

/** A top-level component that counts as shown on the desktop without any
    display: its window peer is a stand-in that draws nowhere. Lets tests and
    the snapshot tool use code that needs a showing component (keyboard focus,
    a label's text editor) and feed real mouse and key events through the
    framework's hit-testing and focus routing. Message thread only. */
class HeadlessWindow : public juce::Component
{
public:
    HeadlessWindow (int width, int height)
    {
        setOpaque (true);
        setSize (width, height);
        setVisible (true);
        addToDesktop (0);
    }

    ~HeadlessWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    /** A press and release of the left button at a point in this window. */
    void click (juce::Point<float> position, juce::ModifierKeys heldKeys = {})
    {
        send (position, heldKeys.withFlags (juce::ModifierKeys::leftButtonModifier));
        send (position, heldKeys.withoutMouseButtons());
    }

    /** A key press delivered as the operating system would: to the focused
        component first, then up through its parents until one consumes it. */
    bool pressKey (const juce::KeyPress& key)
    {
        auto* peer = getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

protected:
    juce::ComponentPeer* createNewPeer (int windowStyle, void*) override { return new Peer (*this, windowStyle); }

private:
    void send (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        if (auto* peer = getPeer())
        {
            eventTime += 50;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    eventTime);
        }
    }

    class Peer final : public juce::ComponentPeer
    {
    public:
        Peer (juce::Component& owner, int windowStyle) : juce::ComponentPeer (owner, windowStyle) {}

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        using juce::ComponentPeer::localToGlobal;
        using juce::ComponentPeer::globalToLocal;
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return true; }
        void grabFocus() override {}
        void repaint (const juce::Rectangle<int>&) override {}
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software" }; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
       #if JUCE_MAJOR_VERSION >= 8
        bool isShowing() const override { return true; }
       #endif

    private:
        juce::Rectangle<int> bounds;
    };

    juce::int64 eventTime = 1000;
};

} // namespace korvane
