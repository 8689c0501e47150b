#pragma once

#include <JuceHeader.h>

#include "editor/DisplayState.h"

#include <functional>

namespace korvane
{

/** The values that change with every refresh, painted over the panel print:
    the clip lamp, the note, target and correction readouts, the tuning
    meter's dot and marker, and the two pitch-history curves.

    It draws the display state it is given and keeps nothing of its own, so
    two paints of the same state give the same picture. It covers the whole
    editor on the same design grid as the print, is transparent where it
    draws nothing, and takes no mouse clicks. Message thread only. */
class AnalysisDisplay final : public juce::Component
{
public:
    /** isBypassed tells whether the output is the dry signal; only the tuning
        meter's marker follows it (the history shows the correction always). */
    AnalysisDisplay (const DisplayState& state, std::function<bool()> isBypassed);

    void paint (juce::Graphics&) override;

private:
    void paintClipLamp (juce::Graphics&) const;
    void paintReadouts (juce::Graphics&) const;
    void paintTuningMeter (juce::Graphics&) const;
    void paintPitchHistory (juce::Graphics&) const;

    const DisplayState& state;
    std::function<bool()> isBypassed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisDisplay)
};

} // namespace korvane
