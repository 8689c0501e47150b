#pragma once

// Where the plug-ins the hosting tests load are: this build tree's own by
// default. KORVANE_TEST_ARTEFACTS (a Korvane_artefacts/<Config> folder) points
// the same host at another tree's, so one host program checks both the Debug
// and the Release plug-ins (tests/run_all.sh).

#include <JuceHeader.h>

namespace korvane::test
{
inline juce::File otherArtefacts()
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("KORVANE_TEST_ARTEFACTS", {});
    return folder.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (folder);
}

inline juce::File builtVst3Bundle()
{
    const auto other = otherArtefacts();
    return other != juce::File() ? other.getChildFile ("VST3/Korvane.vst3") : juce::File (KORVANE_VST3_BUNDLE);
}

#ifdef KORVANE_LV2_FOLDER
/** The folder holding the built LV2 bundle. */
inline juce::File builtLv2Folder()
{
    const auto other = otherArtefacts();
    return other != juce::File() ? other.getChildFile ("LV2") : juce::File (KORVANE_LV2_FOLDER);
}
#endif
} // namespace korvane::test
