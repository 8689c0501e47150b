#pragma once

#include <JuceHeader.h>

#include "editor/AboutOverlay.h"
#include "editor/AnalysisDisplay.h"
#include "editor/DisplayState.h"
#include "editor/PanelPrint.h"
#include "plugin/KorvaneProcessor.h"
#include "style/PitchLookAndFeel.h"

#include <array>
#include <memory>

namespace korvane
{
/** The plug-in window: five knobs, three selectors and BYPASS bound to the
    parameters, an ABOUT panel, and a live display of the published analysis
    values (note readouts, tuning meter, pitch history, clip lamp).

    Everything is laid out on a 960 x 620 design grid scaled uniformly into
    the window and centred (EditorLayout.h). The editor paints nothing itself:
    behind the controls lie the panel print (PanelPrint) and the live values
    (AnalysisDisplay), which draws the display state (DisplayState) that a
    33 ms timer advances from the processor's snapshot. The editor never calls
    into the engine. Message thread only. */
class KorvaneEditor final : public juce::AudioProcessorEditor,
                            public juce::Timer
{
public:
    static constexpr int refreshIntervalMs = 33;

    explicit KorvaneEditor (KorvaneProcessor&);
    ~KorvaneEditor() override;

    void resized() override;

    /** One refresh: reads the snapshot, takes the clip flag, advances the
        display state by one tick and repaints. Run by the timer every 33 ms. */
    void timerCallback() override;

    //==============================================================================
    // Read access for the tests, the snapshot tool and the benchmark.
    juce::Slider& getKnob (int index) noexcept { return knobs[(size_t) index]; }
    juce::ComboBox& getSelector (int index) noexcept { return selectors[(size_t) index]; }
    juce::TextButton& getBypassButton() noexcept { return bypassButton; }
    juce::TextButton& getAboutButton() noexcept { return aboutButton; }
    juce::HyperlinkButton* getDonationLink() noexcept { return donationLink.get(); }
    AboutOverlay* getAboutOverlay() noexcept { return aboutOverlay.get(); }
    const DisplayState& getDisplayState() const noexcept { return displayState; }

    float getLayoutScale() const noexcept { return layoutScale; }
    float getLayoutOffsetX() const noexcept { return layoutOffsetX; }
    float getLayoutOffsetY() const noexcept { return layoutOffsetY; }

    /** Opens the about panel, unless it is already open. What ABOUT does. */
    void openAboutPanel();

private:
    // Construction, in this order: each binds its controls to their parameters.
    void addKnobs();
    void addSelectors();
    void addButtons();

    KorvaneProcessor& processorRef;
    PitchLookAndFeel lookAndFeel;

    DisplayState displayState;
    PanelPrint panelPrint { processorRef.getProduct().live };
    AnalysisDisplay analysisDisplay { displayState, [this] { return processorRef.getCurrentParameters().bypassed; } };

    std::array<juce::Slider, 5> knobs;
    std::array<juce::ComboBox, 3> selectors;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 5> knobAttachments;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>, 3> selectorAttachments;
    juce::TextButton bypassButton { "BYPASS" };
    juce::TextButton aboutButton { "ABOUT" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    std::unique_ptr<VintageDonationLink> donationLink;
    std::unique_ptr<AboutOverlay> aboutOverlay;
    juce::TooltipWindow tooltipWindow { this, 600 };

    float layoutScale = 1.0f;
    float layoutOffsetX = 0.0f;
    float layoutOffsetY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneEditor)
};
} // namespace korvane
