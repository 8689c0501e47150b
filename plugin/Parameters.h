#pragma once

// The parameter table (shared/ParameterTable.h) as the framework's parameters: the
// layout the processor's parameter store is built from, and the framework
// types the editor and the tools want for ranges and choice lists.

#include "shared/ParameterTable.h"

#include <JuceHeader.h>

namespace korvane
{

/** The linear range of a continuous parameter, snapping to start + k * step. */
inline juce::NormalisableRange<float> normalisableRange (const FloatParameterInfo& info)
{
    return { info.minimum, info.maximum, info.step };
}

/** The item texts of a choice parameter in index order. */
inline juce::StringArray itemList (const ChoiceParameterInfo& info)
{
    return juce::StringArray (info.items, info.numItems);
}

/** The nine parameters in host order: five floats, three choices, the bypass. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace korvane
