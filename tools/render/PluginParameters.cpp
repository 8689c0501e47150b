/*
 * Carries plain parameter values between the command line and a processor, matching parameters by
 * their id string. Both functions find a parameter by scanning the processor's parameter list in
 * order and looking only at ranged parameters.
 */
#include "PluginParameters.h"

#include <plugin/Parameters.h>

namespace korvane::render
{
namespace
{
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const std::string& id)
{
    // Returns the first ranged parameter whose id matches, or nullptr if there is none.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == juce::String (id))
                return ranged;

    return nullptr;
}
} // namespace

bool applySettings (juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings, juce::String& error)
{
    for (const auto& setting : settings)
    {
        auto* parameter = findParameter (processor, setting.id);

        // Settings earlier in the list have already been applied when this returns false.
        if (parameter == nullptr)
        {
            error = "the plug-in has no parameter \"" + juce::String (setting.id) + "\"";
            return false;
        }

        // The plain value is normalised by the parameter's own range before it is sent.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) setting.value));
    }

    return true;
}

std::vector<std::pair<std::string, double>> readSettingValues (juce::AudioProcessor& processor, const std::vector<ParameterOption>& definitions)
{
    std::vector<std::pair<std::string, double>> values;

    for (const auto& definition : definitions)
        if (auto* parameter = findParameter (processor, definition.id))
            values.emplace_back (definition.id, (double) parameter->convertFrom0to1 (parameter->getValue()));

    return values;
}

} // namespace korvane::render
