#include "PluginParameters.h"

#include <plugin/Parameters.h>

namespace korvane::render
{
namespace
{
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const std::string& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == juce::String (id))
                return ranged;

    return nullptr;
}

/** Short forms a user is likely to type for some choice texts. */
std::vector<std::pair<std::string, std::string>> aliasesFor (const ChoiceParameterInfo& info)
{
    std::vector<std::pair<std::string, std::string>> aliases;
    const auto choices = itemList (info);

    auto add = [&] (const char* alias, const char* target)
    {
        if (choices.contains (target))
            aliases.emplace_back (alias, target);
    };

    if (juce::String (info.id) == ParameterIds::key)
    {
        // Flats name the same pitch classes as the sharps in the list.
        add ("Db", "C#");
        add ("Eb", "D#");
        add ("Gb", "F#");
        add ("Ab", "G#");
        add ("Bb", "A#");
    }
    else if (juce::String (info.id) == ParameterIds::scale)
    {
        add ("minor", "Natural minor");
    }

    // "Mid: 80-800 Hz" is "mid" for short.
    for (const auto& choice : choices)
        if (choice.containsChar (':'))
            aliases.emplace_back (choice.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase().toStdString(), choice.toStdString());

    return aliases;
}
} // namespace

std::vector<ParameterOption> describePluginParameters()
{
    std::vector<ParameterOption> definitions;

    for (const auto* id : ParameterIds::all)
    {
        ParameterOption definition;
        definition.id = id;

        if (const auto* info = findFloatParameter (id))
        {
            definition.kind = ParameterOption::Kind::number;
            definition.name = info->name;
            definition.minimum = info->minimum;
            definition.maximum = info->maximum;
            definition.defaultValue = info->defaultValue;
            definition.unit = info->unit;
        }
        else if (const auto* choice = findChoiceParameter (id))
        {
            definition.kind = ParameterOption::Kind::choice;
            definition.name = choice->name;

            for (int i = 0; i < choice->numItems; ++i)
                definition.choices.emplace_back (choice->items[i]);

            definition.aliases = aliasesFor (*choice);
            definition.acceptsAuto = juce::String (id) == ParameterIds::key || juce::String (id) == ParameterIds::scale;
        }
        else
        {
            definition.kind = ParameterOption::Kind::toggle;
            definition.name = bypassName;
            definition.defaultValue = bypassDefault ? 1.0 : 0.0;
        }

        definitions.push_back (std::move (definition));
    }

    return definitions;
}

bool applySettings (juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings, juce::String& error)
{
    for (const auto& setting : settings)
    {
        auto* parameter = findParameter (processor, setting.id);

        if (parameter == nullptr)
        {
            error = "the plug-in has no parameter \"" + juce::String (setting.id) + "\"";
            return false;
        }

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
