#pragma once

// The bridge between the command line and the plug-in's parameters: values
// reach the processor the way a host sends them. The options themselves come
// from the parameter table (ParameterOptions.h).

#include "CommandLine.h"
#include "ParameterOptions.h"

#include <JuceHeader.h>

#include <vector>

namespace korvane::render
{

/** Sets every parameter the options name, by id, through the host path
    (normalised value, setValueNotifyingHost). Returns false and says why if
    the processor lacks one of them. */
bool applySettings (juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings, juce::String& error);

/** The processor's current value of each parameter the definitions name, in
    their order, by id: the stored (snapped) plain value. The texts the plug-in
    would show are made from these by the caller (ParameterText.h). */
std::vector<std::pair<std::string, double>> readSettingValues (juce::AudioProcessor& processor, const std::vector<ParameterOption>& definitions);

} // namespace korvane::render
