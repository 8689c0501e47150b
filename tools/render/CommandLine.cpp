#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace korvane::render
{
namespace
{
std::string lowerCase (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');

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
    std::snprintf (text, sizeof (text), "%.1f", value);
    return text;
}

std::string rangeText (const ParameterOption& definition)
{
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

        if (lowered.size() > loweredUnit.size()
            && lowered.compare (lowered.size() - loweredUnit.size(), loweredUnit.size(), loweredUnit) == 0)
        {
            body.resize (body.size() - loweredUnit.size());

            while (! body.empty() && body.back() == ' ')
                body.pop_back();
        }
    }

    if (! body.empty() && body.front() == '+')
        body.erase (0, 1);

    if (body.empty() || body.front() == '+' || body.front() == ' ')
        return std::nullopt;

    double value = 0.0;
    const auto* first = body.data();
    const auto* last = body.data() + body.size();
    const auto [end, status] = std::from_chars (first, last, value);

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

const char* const renderingOptions[] { "--out-dir", "--plot", "--report", "--block", "--channel", "--float",
                                       "--quiet", "--demo", "--help", "--version" };

std::string listOfOptions (const std::vector<ParameterOption>& parameters)
{
    std::string result;

    for (const auto& definition : parameters)
        result += (result.empty() ? "--" : " --") + definition.id;

    for (const auto* option : renderingOptions)
        result += std::string (" ") + option;

    return result;
}

struct Failure
{
    std::string message;
};

void setParameter (RenderOptions& options, const std::string& id, double value)
{
    for (auto& setting : options.settings)
    {
        if (setting.id == id)
        {
            setting.value = value; // the last one given wins, as with most command lines
            return;
        }
    }

    options.settings.push_back ({ id, value });
}

std::optional<Failure> applyParameter (RenderOptions& options, const ParameterOption& definition, const std::optional<std::string>& value)
{
    const auto option = "--" + definition.id;

    switch (definition.kind)
    {
        case ParameterOption::Kind::toggle:
        {
            if (! value)
            {
                setParameter (options, definition.id, 1.0);
                return std::nullopt;
            }

            if (const auto on = parseOnOff (*value))
            {
                setParameter (options, definition.id, *on ? 1.0 : 0.0);
                return std::nullopt;
            }

            return Failure { option + " takes no value, or on/off: " + quoted (*value) + " is neither" };
        }

        case ParameterOption::Kind::number:
        {
            if (! value)
                return Failure { option + " needs a value: " + definition.name + ", " + rangeText (definition) };

            const auto number = parseNumber (*value, definition.unit);

            if (! number)
            {
                auto message = option + " expects a number (" + definition.name + ", " + rangeText (definition) + "), not " + quoted (*value);

                if (definition.id == "output")
                    message += "; --output is the output gain, the output file is the last argument";

                return Failure { message };
            }

            if (*number < definition.minimum || *number > definition.maximum)
                return Failure { option + " " + *value + " is out of range: " + definition.name + " goes from " + rangeText (definition) };

            setParameter (options, definition.id, *number);
            return std::nullopt;
        }

        case ParameterOption::Kind::choice:
        {
            if (! value)
                return Failure { option + " needs a value, one of " + joinQuoted (definition.choices) };

            std::string error;

            if (const auto index = resolveChoice (definition, *value, error))
            {
                setParameter (options, definition.id, (double) *index);
                return std::nullopt;
            }

            return Failure { error };
        }
    }

    return Failure { "internal error: unknown kind of parameter " + option };
}

std::optional<Failure> checkModes (RenderOptions& options, std::vector<std::string>& positionals, bool demoRequested)
{
    if (demoRequested)
    {
        if (! positionals.empty())
            return Failure { "--demo takes at most one folder and no input files (got " + quoted (positionals.front()) + ")" };

        if (! options.outputDirectory.empty())
            return Failure { "--demo writes into its own folder (--demo DIR); --out-dir does not apply" };

        if (! options.plotFile.empty() || ! options.reportFile.empty())
            return Failure { "--demo always writes its plot and report into its folder; --plot and --report do not apply" };

        if (options.demoDirectory.empty())
            options.demoDirectory = defaultDemoDirectory;

        options.mode = RenderMode::demo;
        return std::nullopt;
    }

    if (! options.outputDirectory.empty())
    {
        if (positionals.empty())
            return Failure { "--out-dir needs at least one INPUT file" };

        options.mode = RenderMode::batch;
        options.inputs = std::move (positionals);
    }
    else
    {
        if (positionals.empty())
            return Failure { "no INPUT and OUTPUT given (or --demo to render the built-in example)" };

        if (positionals.size() == 1)
            return Failure { "missing OUTPUT after " + quoted (positionals.front()) + " (or use --out-dir DIR)" };

        if (positionals.size() > 2)
            return Failure { "several INPUT files need --out-dir DIR (each output keeps its input's name)" };

        options.mode = RenderMode::single;
        options.inputs = { positionals[0] };
        options.output = positionals[1];
    }

    if ((! options.plotFile.empty() || ! options.reportFile.empty()) && options.inputs.size() != 1)
        return Failure { "--plot and --report describe one file: give a single INPUT" };

    return std::nullopt;
}
} // namespace

std::optional<double> RenderOptions::settingFor (const std::string& id) const
{
    for (const auto& setting : settings)
        if (setting.id == id)
            return setting.value;

    return std::nullopt;
}

std::optional<int> resolveChoice (const ParameterOption& definition, const std::string& text, std::string& error)
{
    const auto wanted = normaliseChoiceText (text);

    auto indexOf = [&definition] (const std::string& choiceText) -> std::optional<int>
    {
        for (std::size_t i = 0; i < definition.choices.size(); ++i)
            if (definition.choices[i] == choiceText)
                return (int) i;

        return std::nullopt;
    };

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
          + " (case does not matter";

    if (! definition.aliases.empty())
    {
        std::vector<std::string> shortForms;

        for (const auto& alias : definition.aliases)
            shortForms.push_back (alias.first);

        error += "; short forms such as " + joinQuoted ({ shortForms.begin(), shortForms.begin() + (std::ptrdiff_t) std::min<std::size_t> (4, shortForms.size()) })
               + " work too";
    }

    error += ")";
    return std::nullopt;
}

ParseResult parseCommandLine (const std::vector<std::string>& arguments, const std::vector<ParameterOption>& parameters)
{
    RenderOptions options;
    std::vector<std::string> positionals;
    bool demoRequested = false;
    bool optionsEnded = false;

    auto fail = [] (std::string message) { return ParseResult { std::nullopt, std::move (message) }; };

    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // "-" alone and anything after "--" are file names.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-')
        {
            positionals.push_back (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        auto name = argument;
        std::optional<std::string> inlineValue;

        if (startsWith (argument, "--"))
        {
            if (const auto equals = argument.find ('='); equals != std::string::npos)
            {
                name = argument.substr (0, equals);
                inlineValue = argument.substr (equals + 1);
            }
        }

        if (name == "-h")
            name = "--help";
        else if (name == "-q")
            name = "--quiet";

        // A value either after "=" or as the next argument; numbers may be negative.
        auto takeValue = [&] (bool mayLookLikeOption) -> std::optional<std::string>
        {
            if (inlineValue)
                return inlineValue;

            if (i + 1 < arguments.size() && (mayLookLikeOption || ! startsWith (arguments[i + 1], "--")))
                return arguments[++i];

            return std::nullopt;
        };

        auto takePath = [&] (std::string& destination, const char* what) -> std::optional<Failure>
        {
            const auto value = takeValue (false);

            if (! value || value->empty())
                return Failure { name + " needs " + what };

            destination = *value;
            return std::nullopt;
        };

        auto takeCount = [&] (int& destination, int lowest, int highest, const char* what) -> std::optional<Failure>
        {
            const auto value = takeValue (true);

            if (! value)
                return Failure { name + " needs " + what };

            const auto number = parseWholeNumber (*value);

            if (! number || *number < lowest || *number > highest)
                return Failure { name + " expects " + what + " from " + std::to_string (lowest) + " to " + std::to_string (highest)
                                 + ", not " + quoted (*value) };

            destination = *number;
            return std::nullopt;
        };

        auto flag = [&] (bool& destination) -> std::optional<Failure>
        {
            if (inlineValue)
                return Failure { name + " takes no value" };

            destination = true;
            return std::nullopt;
        };

        std::optional<Failure> failure;

        if (name == "--help")
        {
            options.mode = RenderMode::help;
            return { options, {} };
        }

        if (name == "--version")
        {
            options.mode = RenderMode::version;
            return { options, {} };
        }

        if (name == "--out-dir")
            failure = takePath (options.outputDirectory, "a folder (DIR)");
        else if (name == "--plot")
            failure = takePath (options.plotFile, "a PNG file name");
        else if (name == "--report")
            failure = takePath (options.reportFile, "a JSON file name");
        else if (name == "--block")
            failure = takeCount (options.blockSize, 1, largestBlockSize, "a block size in samples");
        else if (name == "--channel")
            failure = takeCount (options.channel, 1, 1024, "a channel number (1 = first)");
        else if (name == "--float")
            failure = flag (options.writeFloat);
        else if (name == "--quiet")
            failure = flag (options.quiet);
        else if (name == "--demo")
        {
            demoRequested = true;

            if (inlineValue)
            {
                if (inlineValue->empty())
                    failure = Failure { "--demo= needs a folder name" };
                else
                    options.demoDirectory = *inlineValue;
            }
            else if (i + 1 < arguments.size() && ! startsWith (arguments[i + 1], "-"))
            {
                options.demoDirectory = arguments[++i];
            }
        }
        else
        {
            const auto definition = std::find_if (parameters.begin(), parameters.end(),
                                            [&name] (const ParameterOption& p) { return name == "--" + p.id; });

            if (definition == parameters.end())
                return fail ("unknown option " + quoted (name) + "; valid options are " + listOfOptions (parameters)
                             + " (see --help)");

            const auto value = definition->kind == ParameterOption::Kind::toggle ? inlineValue : takeValue (true);
            failure = applyParameter (options, *definition, value);
        }

        if (failure)
            return fail (failure->message);
    }

    if (const auto failure = checkModes (options, positionals, demoRequested))
        return fail (failure->message);

    return { options, {} };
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
            return formatNumber (value) + (definition.unit.empty() ? "" : (definition.unit == "%" ? "" : " ") + definition.unit);
    }

    return {};
}

std::string describeUsage (const std::vector<ParameterOption>& parameters)
{
    std::ostringstream text;

    text << "Usage:\n"
            "  korvane-render [options] INPUT OUTPUT\n"
            "  korvane-render [options] --out-dir DIR INPUT...\n"
            "  korvane-render [options] --demo [DIR]\n"
            "\n"
            "Runs WAV, AIFF or FLAC files (8 to 384 kHz, 16/24/32-bit integer or float) through the Korvane\n"
            "plug-in and writes the corrected audio in the input's format at the input's rate, 24-bit\n"
            "(or 32-bit float with --float), time-aligned with the input and of the same length.\n"
            "\n"
            "Plug-in settings (the plug-in's units and choice texts; case does not matter):\n";

    constexpr std::size_t column = 22;

    for (const auto& definition : parameters)
    {
        auto option = "  --" + definition.id;

        switch (definition.kind)
        {
            case ParameterOption::Kind::number:
            {
                auto placeholder = definition.unit.empty() ? std::string ("N") : definition.unit == "%" ? std::string ("PERCENT") : definition.unit;

                for (auto& c : placeholder)
                    if (c >= 'a' && c <= 'z')
                        c = (char) (c - 'a' + 'A');

                option += " " + placeholder;
                break;
            }

            case ParameterOption::Kind::choice:
            {
                auto placeholder = definition.id;

                for (auto& c : placeholder)
                    if (c >= 'a' && c <= 'z')
                        c = (char) (c - 'a' + 'A');

                option += " " + placeholder;
                break;
            }

            case ParameterOption::Kind::toggle:
                break;
        }

        text << option << std::string (option.size() < column ? column - option.size() : 1, ' ') << definition.name;

        switch (definition.kind)
        {
            case ParameterOption::Kind::number:
                text << ", " << rangeText (definition) << " (default " << describeSetting (definition, definition.defaultValue) << ")\n";
                break;

            case ParameterOption::Kind::choice:
            {
                text << " (default " << quoted (describeSetting (definition, definition.defaultValue)) << "):\n"
                     << std::string (column, ' ') << joinQuoted (definition.choices) << "\n";

                if (! definition.aliases.empty())
                {
                    text << std::string (column, ' ') << "also";

                    for (std::size_t i = 0; i < definition.aliases.size(); ++i)
                    {
                        const auto& [alias, target] = definition.aliases[i];
                        text << (i == 0 ? " " : ", ") << alias;

                        if (! startsWith (normaliseChoiceText (target), normaliseChoiceText (alias)))
                            text << " (= " << target << ")";
                    }

                    text << ", or any unambiguous beginning\n";
                }

                break;
            }

            case ParameterOption::Kind::toggle:
                text << ": the input comes out unchanged, still time-aligned (default off)\n";
                break;
        }
    }

    text << "\n"
            "Rendering:\n"
            "  --block N           host block size in samples, 1 to " << largestBlockSize << " (default " << defaultBlockSize << ")\n"
            "  --float             write 32-bit float instead of 24-bit (WAV only: AIFF and FLAC hold no float)\n"
            "  --channel N         take channel N (1 = first) of a multi-channel input instead of mixing to mono\n"
            "  --out-dir DIR       write each INPUT into DIR under its own name (several inputs)\n"
            "  --plot FILE         draw the input and corrected pitch on a note grid into a "
         << plotWidth << " x " << plotHeight << " PNG\n"
            "  --report FILE       write the per-frame analysis and the before/after summary as JSON\n"
            "  --quiet, -q         no progress bar, notes or summary line; errors only\n"
            "  --demo [DIR]        synthesise an off-key vocal line, correct it in C major and write the input,\n"
            "                      the output, the plot and the report into DIR (default ./" << defaultDemoDirectory << ")\n"
            "  --help, -h          this text\n"
            "  --version           the plug-in version\n"
            "\n"
            "The output is only written if the whole file was processed (through a temporary file renamed at the\n"
            "end), so a failure never leaves a partial file or overwrites an existing one.\n"
            "Sample rates outside 8000 to 384000 Hz are refused rather than clamped: the plug-in would run at\n"
            "another rate than the file's and correct towards wrong notes.\n"
            "\n"
            "Exit status: 0 success, 1 a file could not be processed (in a batch: at least one), 2 usage error.\n";

    return text.str();
}

} // namespace korvane::render
