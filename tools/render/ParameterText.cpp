/*
 * Turns command-line text into parameter values and back. Choice texts are compared after
 * normaliseChoiceText, so case and spacing do not matter. resolveChoice tries an exact choice
 * text, then an exact alias, then an unambiguous beginning of either, and otherwise writes a
 * one-sentence error listing the valid texts. The number parsers accept only a whole string, and
 * describeSetting formats a value back for display.
 */
#include "ParameterText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace korvane::render
{

std::string lowerCase (std::string text)
{
    // Only ASCII letters change, whatever the locale.
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');

    return text;
}

std::string upperCase (std::string text)
{
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = (char) (c - 'a' + 'A');

    return text;
}

/** Lower case, trimmed, inner runs of spaces collapsed: what a choice is compared by. */
std::string normaliseChoiceText (const std::string& text)
{
    std::string result;
    bool pendingSpace = false;

    for (auto c : lowerCase (text))
    {
        if (c == ' ' || c == '\t')
        {
            // A space is written only before the next non-space character and only after some
            // text, so "  Natural   Minor " becomes "natural minor".
            pendingSpace = ! result.empty();
            continue;
        }

        if (pendingSpace)
            result += ' ';

        pendingSpace = false;
        result += c;
    }

    return result;
}

bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
}

std::string quoted (const std::string& text) { return "\"" + text + "\""; }

std::string joinQuoted (const std::vector<std::string>& items)
{
    std::string result;

    for (const auto& item : items)
        result += (result.empty() ? "" : ", ") + quoted (item);

    return result;
}

std::string formatNumber (double value)
{
    char text[64];
    // One decimal place: 40 becomes "40.0".
    std::snprintf (text, sizeof (text), "%.1f", value);
    return text;
}

std::string rangeText (const ParameterOption& definition)
{
    // For example minimum 0, maximum 100 and unit "ms" give "0.0 to 100.0 ms".
    return formatNumber (definition.minimum) + " to " + formatNumber (definition.maximum) + (definition.unit.empty() ? "" : " " + definition.unit);
}

/** Parses a whole string as a finite number, with an optional "+" and an
    optional unit suffix matching the parameter's unit ("40ms", "-3 dB"). */
std::optional<double> parseNumber (const std::string& text, const std::string& unit)
{
    auto body = text;

    if (! unit.empty())
    {
        const auto lowered = lowerCase (body);
        const auto loweredUnit = lowerCase (unit);

        // The unit is matched without regard to case and stripped only when something precedes it,
        // then trailing spaces go: "-3 dB" becomes "-3", while "dB" alone stays and fails to
        // parse.
        if (lowered.size() > loweredUnit.size()
            && lowered.compare (lowered.size() - loweredUnit.size(), loweredUnit.size(), loweredUnit) == 0)
        {
            body.resize (body.size() - loweredUnit.size());

            while (! body.empty() && body.back() == ' ')
                body.pop_back();
        }
    }

    // std::from_chars takes no leading "+", so one is removed here; a second "+" or a space left
    // at the front, as in "++3" or "+ 3", is refused.
    if (! body.empty() && body.front() == '+')
        body.erase (0, 1);

    if (body.empty() || body.front() == '+' || body.front() == ' ')
        return std::nullopt;

    double value = 0.0;
    const auto* first = body.data();
    const auto* last = body.data() + body.size();
    const auto [end, status] = std::from_chars (first, last, value);

    // end != last refuses trailing text such as "3x", and the finiteness check refuses "inf" and
    // "nan", which from_chars accepts.
    if (status != std::errc() || end != last || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<int> parseWholeNumber (const std::string& text)
{
    int value = 0;
    const auto* first = text.data();
    const auto* last = text.data() + text.size();
    const auto [end, status] = std::from_chars (first, last, value);

    // Out-of-range numbers fail with result_out_of_range; a leading "+" or space fails because
    // from_chars does not accept either.
    if (text.empty() || status != std::errc() || end != last)
        return std::nullopt;

    return value;
}

std::optional<bool> parseOnOff (const std::string& text)
{
    const auto lowered = normaliseChoiceText (text);

    if (lowered == "on" || lowered == "true" || lowered == "yes" || lowered == "1")
        return true;

    if (lowered == "off" || lowered == "false" || lowered == "no" || lowered == "0")
        return false;

    return std::nullopt;
}

std::optional<int> resolveChoice (const ParameterOption& definition, const std::string& text, std::string& error)
{
    const auto wanted = normaliseChoiceText (text);

    // Exact comparison is enough here, because alias targets are copies of choice texts.
    auto indexOf = [&definition] (const std::string& choiceText) -> std::optional<int>
    {
        for (std::size_t i = 0; i < definition.choices.size(); ++i)
            if (definition.choices[i] == choiceText)
                return (int) i;

        return std::nullopt;
    };

    // An empty or all-space text skips matching and gets the list of valid choices.
    if (! wanted.empty())
    {
        for (std::size_t i = 0; i < definition.choices.size(); ++i)
            if (normaliseChoiceText (definition.choices[i]) == wanted)
                return (int) i;

        for (const auto& [alias, target] : definition.aliases)
            if (normaliseChoiceText (alias) == wanted)
                if (const auto index = indexOf (target))
                    return index;

        // An unambiguous beginning of a text or an alias ("nat", "major p").
        std::vector<int> candidates;

        // Candidates are kept by index, so a choice and its own alias that both start with the
        // text count once: "mi" matching "mid" and "Mid: 80-800 Hz" stays unambiguous.
        auto consider = [&] (const std::string& candidateText, std::optional<int> index)
        {
            if (index && startsWith (normaliseChoiceText (candidateText), wanted)
                && std::find (candidates.begin(), candidates.end(), *index) == candidates.end())
                candidates.push_back (*index);
        };

        for (std::size_t i = 0; i < definition.choices.size(); ++i)
            consider (definition.choices[i], (int) i);

        for (const auto& [alias, target] : definition.aliases)
            consider (alias, indexOf (target));

        if (candidates.size() == 1)
            return candidates.front();

        if (candidates.size() > 1)
        {
            std::vector<std::string> names;

            for (auto index : candidates)
                names.push_back (definition.choices[(std::size_t) index]);

            error = "--" + definition.id + " " + quoted (text) + " is ambiguous: it could be " + joinQuoted (names);
            return std::nullopt;
        }
    }

    error = "unknown --" + definition.id + " " + quoted (text) + "; valid " + lowerCase (definition.name) + " choices are " + joinQuoted (definition.choices)
          + (definition.acceptsAuto ? ", or \"auto\" to find it from the input" : "") + " (case does not matter";

    if (! definition.aliases.empty())
    {
        std::vector<std::string> shortForms;

        for (const auto& alias : definition.aliases)
            shortForms.push_back (alias.first);

        // Only the first four short forms are listed.
        error += "; short forms such as " + joinQuoted ({ shortForms.begin(), shortForms.begin() + (std::ptrdiff_t) std::min<std::size_t> (4, shortForms.size()) })
               + " work too";
    }

    error += ")";
    return std::nullopt;
}

std::string describeSetting (const ParameterOption& definition, double value)
{
    switch (definition.kind)
    {
        case ParameterOption::Kind::toggle:
            return value > 0.5 ? "on" : "off";

        case ParameterOption::Kind::choice:
        {
            if (definition.choices.empty() || ! std::isfinite (value))
                return {};

            // Truncation toward zero, as the plug-in reads a choice's value.
            const auto index = std::clamp (std::trunc (value), 0.0, (double) definition.choices.size() - 1.0);
            return definition.choices[(std::size_t) index];
        }

        case ParameterOption::Kind::number:
            // A percent sign follows the number directly ("50.0%"); other units follow a space
            // ("40.0 ms").
            return formatNumber (value) + (definition.unit.empty() ? "" : (definition.unit == "%" ? "" : " ") + definition.unit);
    }

    return {};
}

} // namespace korvane::render
