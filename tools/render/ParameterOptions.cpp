/*
 * Builds the command-line description of the plug-in's parameters from the shared parameter table,
 * one entry per id in the order of ParameterIds::all. Each id is looked up first as a float
 * parameter, then as a choice; an id found as neither becomes the bypass toggle. Choice entries
 * get their texts and the short forms made by aliasesFor, which keeps a named alias only when its
 * target text is really in the list.
 */
#include "ParameterOptions.h"

#include <plugin/shared/ParameterTable.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace korvane::render
{
namespace
{
std::string trimmedLowerCase (std::string_view text)
{
    // The casts to unsigned char keep std::isspace and std::tolower defined for bytes above 127.
    const auto isSpace = [] (char c) { return std::isspace ((unsigned char) c) != 0; };

    while (! text.empty() && isSpace (text.front()))
        text.remove_prefix (1);

    while (! text.empty() && isSpace (text.back()))
        text.remove_suffix (1);

    std::string lower (text);
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (char c) { return (char) std::tolower ((unsigned char) c); });
    return lower;
}

/** Short forms a user is likely to type for some choice texts. */
std::vector<std::pair<std::string, std::string>> aliasesFor (const ChoiceParameterInfo& info)
{
    std::vector<std::pair<std::string, std::string>> aliases;
    const std::vector<std::string_view> choices (info.items, info.items + info.numItems);
    const std::string_view id (info.id);

    auto add = [&] (const char* alias, const char* target)
    {
        // Aliases whose target is not among this parameter's texts are dropped silently, so the
        // lists here can name texts a table does not have.
        if (std::find (choices.begin(), choices.end(), std::string_view (target)) != choices.end())
            aliases.emplace_back (alias, target);
    };

    if (id == ParameterIds::key)
    {
        // Flats name the same pitch classes as the sharps in the list.
        add ("Db", "C#");
        add ("Eb", "D#");
        add ("Gb", "F#");
        add ("Ab", "G#");
        add ("Bb", "A#");
    }
    else if (id == ParameterIds::scale)
    {
        add ("minor", "Natural minor");
    }

    // "Mid: 80-800 Hz" is "mid" for short.
    for (const auto choice : choices)
        if (const auto colon = choice.find (':'); colon != std::string_view::npos)
            aliases.emplace_back (trimmedLowerCase (choice.substr (0, colon)), std::string (choice));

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
            // Only key and scale accept "auto"; it is not added as a choice, and resolveChoice
            // mentions it only in its error text.
            definition.acceptsAuto = std::string_view (id) == ParameterIds::key || std::string_view (id) == ParameterIds::scale;
        }
        else
        {
            // Any id that is neither a float nor a choice parameter gets the bypass name and
            // default, 1.0 when bypassDefault is set and 0.0 otherwise.
            definition.kind = ParameterOption::Kind::toggle;
            definition.name = bypassName;
            definition.defaultValue = bypassDefault ? 1.0 : 0.0;
        }

        definitions.push_back (std::move (definition));
    }

    return definitions;
}

} // namespace korvane::render
