#include "Parameters.h"

namespace korvane
{

const FloatParameterInfo* findFloatParameter (juce::StringRef id) noexcept
{
    for (const auto& info : floatParameters)
        if (juce::String (id) == info.id)
            return &info;

    return nullptr;
}

const ChoiceParameterInfo* findChoiceParameter (juce::StringRef id) noexcept
{
    for (const auto& info : choiceParameters)
        if (juce::String (id) == info.id)
            return &info;

    return nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& info : floatParameters)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { info.id, parameterVersionHint },
                                                                 info.name, info.range(), info.defaultValue));

    for (const auto& info : choiceParameters)
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { info.id, parameterVersionHint },
                                                                  info.name, info.itemList(), 0));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::bypass, parameterVersionHint },
                                                            bypassName, bypassDefault));
    return layout;
}

} // namespace korvane
