#pragma once

// The bridge between the command line and the plug-in's parameters: the
// options are generated from the plug-in's own parameter table, and values
// reach the processor the way a host sends them.

#include "CommandLine.h"

#include <JuceHeader.h>

#include <vector>

namespace korvane::render
{

/** The nine parameters as command-line options, in host order, with their
    ranges, units, choice texts and the accepted short forms. */
std::vector<ParameterOption> describePluginParameters();

/** Sets every parameter the options name, by id, through the host path
    (normalised value, setValueNotifyingHost). Returns false and says why if
    the processor lacks one of them. */
bool applySettings (juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings, juce::String& error);

/** The processor's current value of each parameter the definitions name, in
    their order, by id: the stored (snapped) plain value. The texts the plug-in
    would show are made from these by the caller (ParameterText.h). */
std::vector<std::pair<std::string, double>> readSettingValues (juce::AudioProcessor& processor, const std::vector<ParameterOption>& definitions);

} // namespace korvane::render
