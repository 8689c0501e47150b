#include "Parameters.h"

namespace korvane
{

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& info : floatParameters)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { info.id, parameterVersionHint },
                                                                 info.name, normalisableRange (info), info.defaultValue));

    for (const auto& info : choiceParameters)
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { info.id, parameterVersionHint },
                                                                  info.name, itemList (info), 0));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::bypass, parameterVersionHint },
                                                            bypassName, bypassDefault));
    return layout;
}

} // namespace korvane
