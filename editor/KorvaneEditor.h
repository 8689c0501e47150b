#pragma once

#include <JuceHeader.h>

#include "plugin/KorvaneProcessor.h"
#include "style/AboutOverlay.h"
#include "style/PitchLookAndFeel.h"

#include <array>
#include <cstdint>
#include <memory>

namespace korvane
{
/** The plug-in window: five knobs, three selectors and BYPASS bound to the
    parameters, an ABOUT panel, and a live display of the published analysis
    values (note readouts, tuning meter, pitch history, clip lamp).

    Everything is laid out and painted on a 960 x 620 design grid scaled
    uniformly into the window and centred. A 33 ms timer samples the
    processor's snapshot and repaints; the editor never calls into the engine.
    Message thread only. */
class KorvaneEditor final : public juce::AudioProcessorEditor,
                            public juce::Timer
{
public:
    static constexpr int historyLength = 160;
    static constexpr int refreshIntervalMs = 33;
    static constexpr int staleTicksBeforeNoteDrops = 6;
    static constexpr int clipHoldTicksAfterClip = 25;

    explicit KorvaneEditor (KorvaneProcessor&);
    ~KorvaneEditor() override;

    void paint (juce::Graphics&) override;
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

    const AnalysisSnapshot& getShownSnapshot() const noexcept { return shownSnapshot; }
    const std::array<float, historyLength>& getInputHistory() const noexcept { return inputHistory; }
    const std::array<float, historyLength>& getTreatedHistory() const noexcept { return treatedHistory; }
    std::uint64_t getHistoryWriteIndex() const noexcept { return historyWriteIndex; }
    int getClipHoldTicks() const noexcept { return clipHoldTicks; }

    float getLayoutScale() const noexcept { return layoutScale; }
    float getLayoutOffsetX() const noexcept { return layoutOffsetX; }
    float getLayoutOffsetY() const noexcept { return layoutOffsetY; }

    /** Opens the about panel, unless it is already open. What ABOUT does. */
    void openAboutPanel();

private:
    /** The display-state part of a refresh: staleness, the two rings, the clip hold. */
    void advanceDisplayState (const AnalysisSnapshot& snapshot, bool clipFlagWasSet) noexcept;

    /** What a paint step draws: the print, panel and scales that only change
        with the window size, or the values that change with every refresh. */
    enum class Layer
    {
        fixed,
        live
    };

    /** Everything of the fixed layer, in window coordinates. */
    void paintFixedLayer (juce::Graphics&) const;

    void paintHeader (juce::Graphics&, Layer) const;
    void paintCaptions (juce::Graphics&) const;
    void paintReadouts (juce::Graphics&, Layer) const;
    void paintTuningMeter (juce::Graphics&, Layer) const;
    void paintPitchHistory (juce::Graphics&, Layer) const;
    void paintFooter (juce::Graphics&) const;

    KorvaneProcessor& processorRef;
    PitchLookAndFeel lookAndFeel;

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

    AnalysisSnapshot shownSnapshot;
    std::array<float, historyLength> inputHistory {};
    std::array<float, historyLength> treatedHistory {};
    std::uint64_t historyWriteIndex = 0;
    std::uint64_t lastSequence = 0;
    std::int32_t staleTicks = 0;
    std::int32_t clipHoldTicks = 0;

    float layoutScale = 1.0f;
    float layoutOffsetX = 0.0f;
    float layoutOffsetY = 0.0f;

    // The fixed layer as drawn for the current size and pixel density.
    juce::Image fixedLayer;
    float fixedLayerPixelScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneEditor)
};
} // namespace korvane
