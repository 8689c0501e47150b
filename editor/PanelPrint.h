#pragma once

#include <JuceHeader.h>

namespace korvane
{

/** Everything printed on the instrument panel: the window background, the
    panel with its screws, the title, pilot lamp and captions, the readout
    window with its fixed labels, the tuning meter's scale, the history
    graph's grid and legend, and the footer.

    None of it changes while the window keeps its size, so the component
    keeps an image of itself and the refresh thirty times a second only
    copies it. It covers the whole editor, behind every other child, and
    lays itself out on the editor's design grid from its own size. It takes
    no mouse clicks. Message thread only. */
class PanelPrint final : public juce::Component
{
public:
    /** live: LIVE is printed beside the name and LIVE INPUT ends the line
        under it, for Korvane Live; nothing else moves. */
    explicit PanelPrint (bool live = false);

    void paint (juce::Graphics&) override;

private:
    const bool live;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelPrint)
};

} // namespace korvane
