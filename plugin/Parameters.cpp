/*
 * Builds the framework's parameter layout from the shared table, one float, choice or bool
 * parameter per definition, by kind, with ranges and item lists from the table's lookups.
 */
#include "Parameters.h"

namespace korvane
{

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // In host order, as the table states it.
    for (const auto& definition : parameterDefinitions)
    {
        const juce::ParameterID id { definition.id, parameterVersionHint };

        switch (definition.kind)
        {
            case ParameterDefinition::Kind::continuous:
                layout.add (std::make_unique<juce::AudioParameterFloat> (id, definition.name, normalisableRange (*findFloatParameter (definition.id)),
                                                                         definition.defaultValue));
                break;

            case ParameterDefinition::Kind::choice:
                // A choice parameter always starts at its first item; the definition's default
                // value is not read for it.
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, definition.name, itemList (*findChoiceParameter (definition.id)), 0));
                break;

            case ParameterDefinition::Kind::toggle:
                // A toggle starts on when the table's default exceeds 0.5, so 1.0 gives on and 0.0
                // off.
                layout.add (std::make_unique<juce::AudioParameterBool> (id, definition.name, definition.defaultValue > 0.5f));
                break;
        }
    }

    return layout;
}

} // namespace korvane
