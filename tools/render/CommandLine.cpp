/*
 * Parses the renderer's arguments into RenderOptions and writes its --help text. parseCommandLine
 * reads the arguments once, in order. Each option is looked up first in the renderer's own table,
 * whose handlers read values through an OptionReader, and then among the plug-in parameter
 * definitions, which applyParameter checks and stores either as numeric settings or as "auto"
 * entries. Every other argument is kept as a positional. After the loop, checkModes uses the
 * positionals and the requested flags to choose demo, batch or single mode and to refuse
 * combinations that do not fit. describeUsage walks the same parameter definitions and rendering
 * table, so the help text lists exactly the options the parser accepts.
 */
#include "CommandLine.h"
#include "ParameterText.h"

#include <NoteTiming.h>
#include <SampleLimits.h>

#include <algorithm>
#include <sstream>

namespace korvane::render
{
namespace
{
// Carries only the message. Every check returns the first failure it finds, and parseCommandLine
// stops there.
struct Failure
{
    std::string message;
};

/** The last value given wins, as with most command lines; a value replaces an "auto" and the other way round. */
void setParameter (RenderOptions& options, const std::string& id, double value)
{
    // Dropping the id from automatic first means "--key auto --key C" ends with key set to C only.
    // Together with setAutomatic, this keeps each id in at most one of the two lists.
    std::erase (options.automatic, id);

    for (auto& setting : options.settings)
    {
        if (setting.id == id)
        {
            setting.value = value;
            return;
        }
    }

    // A new id is appended, so settings keep the order in which ids were first given.
    options.settings.push_back ({ id, value });
}

// The mirror of setParameter: it removes any value for the id, then adds the id once, so a
// repeated "auto" leaves a single entry.
void setAutomatic (RenderOptions& options, const std::string& id)
{
    std::erase_if (options.settings, [&id] (const ParameterSetting& setting) { return setting.id == id; });

    if (std::find (options.automatic.begin(), options.automatic.end(), id) == options.automatic.end())
        options.automatic.push_back (id);
}

std::optional<Failure> applyParameter (RenderOptions& options, const ParameterOption& definition, const std::optional<std::string>& value)
{
    const auto option = "--" + definition.id;

    switch (definition.kind)
    {
        // A bare toggle means on. A value can only come from "=value" and must read as on or off.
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

                // A non-number after --output is probably meant as a file name, so the message
                // adds where the output file really goes.
                if (definition.id == "output")
                    message += "; --output is the output gain, the output file is the last argument";

                return Failure { message };
            }

            // Both bounds are inclusive: a value equal to the minimum or maximum is accepted.
            if (*number < definition.minimum || *number > definition.maximum)
                return Failure { option + " " + *value + " is out of range: " + definition.name + " goes from " + rangeText (definition) };

            setParameter (options, definition.id, *number);
            return std::nullopt;
        }

        case ParameterOption::Kind::choice:
        {
            if (! value)
                return Failure { option + " needs a value, one of " + joinQuoted (definition.choices)
                                 + (definition.acceptsAuto ? ", or \"auto\"" : "") };

            // "auto" is tested before resolveChoice, so it is never matched against the choice
            // names. For a definition that does not accept auto, the word is resolved like any
            // other text.
            if (definition.acceptsAuto && normaliseChoiceText (*value) == "auto")
            {
                setAutomatic (options, definition.id);
                return std::nullopt;
            }

            std::string error;

            if (const auto index = resolveChoice (definition, *value, error))
            {
                // The chosen index is stored as a double in settings, like numbers and toggles.
                setParameter (options, definition.id, (double) *index);
                return std::nullopt;
            }

            return Failure { error };
        }
    }

    // Reached only if kind holds a value outside the three enumerators.
    return Failure { "internal error: unknown kind of parameter " + option };
}

// Demo mode takes precedence and refuses positionals and the file options. Otherwise --out-dir
// selects batch mode with every positional as an input. Without --out-dir exactly two positionals
// are needed, the input and then the output. In batch mode positionals is moved from and is not
// read again.
std::optional<Failure> checkModes (RenderOptions& options, std::vector<std::string>& positionals, bool demoRequested)
{
    if (demoRequested)
    {
        // The demo folder was already consumed by the --demo handler, so any positional left here
        // is extra. The first one is quoted as the example.
        if (! positionals.empty())
            return Failure { "--demo takes at most one folder and no input files (got " + quoted (positionals.front()) + ")" };

        if (! options.outputDirectory.empty())
            return Failure { "--demo writes into its own folder (--demo DIR); --out-dir does not apply" };

        if (! options.plotFile.empty() || ! options.reportFile.empty() || ! options.midiFile.empty())
            return Failure { "--demo always writes its plot and report into its folder; --plot, --report and --midi do not apply" };

        if (! options.notesFile.empty())
            return Failure { "--demo corrects its own line in C major; --notes does not apply (render the demo's input.wav with --notes instead)" };

        // The default is used only when neither "--demo DIR" nor "--demo=DIR" named a folder.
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

    // Checked after the mode is chosen, so "--out-dir D a.wav --plot p.png" passes with one input,
    // while two inputs with --plot fail.
    if ((! options.plotFile.empty() || ! options.reportFile.empty() || ! options.midiFile.empty()) && options.inputs.size() != 1)
        return Failure { "--plot, --report and --midi describe one file: give a single INPUT" };

    return std::nullopt;
}
} // namespace

// Returns the value left by the last time the option was given, because setParameter overwrites in
// place. Returns nullopt if the option was never given or was last set to auto.
std::optional<double> RenderOptions::settingFor (const std::string& id) const
{
    for (const auto& setting : settings)
        if (setting.id == id)
            return setting.value;

    return std::nullopt;
}

bool RenderOptions::isAutomatic (const std::string& id) const
{
    return std::find (automatic.begin(), automatic.end(), id) != automatic.end();
}

namespace
{
/** One option being read: its name, an "=value" if it had one, and the
    arguments around it, for the handlers of the table below. */
struct OptionReader
{
    const std::vector<std::string>& arguments;
    // A reference to parseCommandLine's loop counter, so when a handler takes a separate value the
    // loop skips that argument.
    std::size_t& index;       // of the option; taking a separate value moves it on
    std::string name;
    // Set only for long options that contain '='. A short option such as "-q=x" keeps its whole
    // text as the name and then matches nothing.
    std::optional<std::string> inlineValue;
    RenderOptions& options;
    bool demoRequested = false;
    bool finished = false;    // --help and --version end the parsing at once

    /** A value either after "=" or as the next argument; numbers may be negative. */
    std::optional<std::string> takeValue (bool mayLookLikeOption)
    {
        // An inline value is returned even when empty, so "--block=" fails in the number check and
        // "--plot=" fails in takePath.
        if (inlineValue)
            return inlineValue;

        // With mayLookLikeOption false, a next argument starting with "--" is left alone, so
        // "--plot --report r.json" reports that --plot needs a file name. With true, even
        // "--float" is taken, and it then fails the number check with a message that quotes it.
        if (index + 1 < arguments.size() && (mayLookLikeOption || ! startsWith (arguments[index + 1], "--")))
            return arguments[++index];

        return std::nullopt;
    }

    std::optional<Failure> takePath (std::string& destination, const char* what)
    {
        const auto value = takeValue (false);

        if (! value || value->empty())
            return Failure { name + " needs " + what };

        destination = *value;
        return std::nullopt;
    }

    // Inclusive range: "--channel 0" is refused and "--channel 1" is accepted.
    std::optional<Failure> takeCount (int& destination, int lowest, int highest, const char* what)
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
    }

    // "--float=yes" is refused instead of being silently ignored.
    std::optional<Failure> flag (bool& destination)
    {
        if (inlineValue)
            return Failure { name + " takes no value" };

        destination = true;
        return std::nullopt;
    }

    /** --demo [DIR]: the folder is optional, so only a next argument that is not an option is taken. */
    std::optional<Failure> demo()
    {
        demoRequested = true;

        if (inlineValue)
        {
            if (inlineValue->empty())
                return Failure { "--demo= needs a folder name" };

            options.demoDirectory = *inlineValue;
        }
        else if (index + 1 < arguments.size() && ! startsWith (arguments[index + 1], "-"))
        {
            // A next argument starting with a single '-' is not taken as the folder, so "--demo
            // -q" still reads -q as an option.
            options.demoDirectory = arguments[++index];
        }

        return std::nullopt;
    }

    // parseCommandLine returns as soon as this is set, so later arguments and checkModes are
    // skipped. That lets "--help" work without any input file.
    std::optional<Failure> finish (RenderMode mode)
    {
        options.mode = mode;
        finished = true;
        return std::nullopt;
    }
};

/** An option of the renderer itself (the plug-in's parameters come from its
    own table): what it is called, what --help says of it, and how it is read. */
struct RenderingOption
{
    const char* name;
    const char* shortName;   // or nullptr
    const char* valueName;   // written after the name in --help; nullptr for none
    std::string description; // the --help text; '\n' continues it on the next line
    // Returns the first problem found, or nullopt. The capture-free lambdas in the table convert
    // to this function pointer.
    std::optional<Failure> (*read) (OptionReader&);
};

/** Every rendering option, in the order --help lists them. */
const std::vector<RenderingOption>& renderingOptions()
{
    // Built once, on the first call. Its order is both the --help order and the lookup order. The
    // MIDI entry computes ticks per second as ticks per quarter times bpm divided by 60, so with
    // 480 ticks at 120 bpm it would read 960.
    static const std::vector<RenderingOption> table {
        { "--block", nullptr, "N",
          "host block size in samples, 1 to " + std::to_string (largestBlockSize) + " (default " + std::to_string (defaultBlockSize) + ")",
          [] (OptionReader& r) { return r.takeCount (r.options.blockSize, 1, largestBlockSize, "a block size in samples"); } },
        { "--float", nullptr, nullptr, "write 32-bit float instead of 24-bit (WAV only: AIFF and FLAC hold no float)",
          [] (OptionReader& r) { return r.flag (r.options.writeFloat); } },
        { "--channel", nullptr, "N", "take channel N (1 = first) of a multi-channel input instead of mixing to mono",
          [] (OptionReader& r) { return r.takeCount (r.options.channel, 1, 1024, "a channel number (1 = first)"); } },
        { "--out-dir", nullptr, "DIR", "write each INPUT into DIR under its own name (several inputs)",
          [] (OptionReader& r) { return r.takePath (r.options.outputDirectory, "a folder (DIR)"); } },
        { "--plot", nullptr, "FILE",
          "draw the input and corrected pitch on a note grid into a " + std::to_string (plotWidth) + " x " + std::to_string (plotHeight) + " PNG",
          [] (OptionReader& r) { return r.takePath (r.options.plotFile, "a PNG file name"); } },
        { "--report", nullptr, "FILE", "write the per-frame analysis and the before/after summary as JSON",
          [] (OptionReader& r) { return r.takePath (r.options.reportFile, "a JSON file name"); } },
        { "--midi", nullptr, "FILE",
          "write the notes corrected towards as a Standard MIDI File (type 1, " + std::to_string (analysis::midiTicksPerQuarter)
              + " ticks per quarter\nat " + std::to_string ((int) analysis::midiBeatsPerMinute) + " bpm, so one second is "
              + std::to_string ((int) (analysis::midiTicksPerQuarter * analysis::midiBeatsPerMinute / 60.0)) + " ticks): one note per run of voiced "
              "frames on one target note\n(runs under " + formatNumber (analysis::shortestNoteSeconds) + " s are slides, left out), velocity from its level, the input's "
              "name as the track name;\na second track bends each note to the pitch as sung (range 2 semitones)",
          [] (OptionReader& r) { return r.takePath (r.options.midiFile, "a MIDI file name"); } },
        { "--notes", nullptr, "FILE",
          "correct to the notes of a Standard MIDI File (type 0 or 1, every track and channel,\ntimed by its own tempo map, "
          "from the input's start): while its notes sound, their\npitch classes are the permitted notes; elsewhere the key "
          "and scale apply.\nWith several INPUTs the one file serves them all",
          [] (OptionReader& r) { return r.takePath (r.options.notesFile, "a MIDI file name"); } },
        { "--live", nullptr, nullptr,
          "render through Korvane Live, exactly as the Live plug-in plays it (3 ms latency:\nthe start of each note passes at "
          "its sung pitch until the note is found); the report,\nplot and MIDI file describe the take as Korvane Live analyses it",
          [] (OptionReader& r) { return r.flag (r.options.live); } },
        { "--quiet", "-q", nullptr, "no progress bar, notes or summary line; errors only",
          [] (OptionReader& r) { return r.flag (r.options.quiet); } },
        { "--demo", nullptr, "[DIR]",
          std::string ("synthesise an off-key vocal line, correct it in C major and write the input,\nthe output, the plot "
                       "and the report into DIR (default ./") + defaultDemoDirectory + ")",
          [] (OptionReader& r) { return r.demo(); } },
        { "--help", "-h", nullptr, "this text", [] (OptionReader& r) { return r.finish (RenderMode::help); } },
        { "--version", nullptr, nullptr, "the plug-in version", [] (OptionReader& r) { return r.finish (RenderMode::version); } },
    };

    return table;
}

// Lists the parameter options first, then the rendering options, separated by single spaces, for
// the unknown-option message.
std::string listOfOptions (const std::vector<ParameterOption>& parameters)
{
    std::string result;

    for (const auto& definition : parameters)
        result += (result.empty() ? "--" : " --") + definition.id;

    for (const auto& option : renderingOptions())
        result += std::string (" ") + option.name;

    return result;
}
} // namespace

ParseResult parseCommandLine (const std::vector<std::string>& arguments, const std::vector<ParameterOption>& parameters)
{
    RenderOptions options;
    std::vector<std::string> positionals;
    bool demoRequested = false;
    bool optionsEnded = false;

    // A failed result carries no options, only the message.
    auto fail = [] (std::string message) { return ParseResult { std::nullopt, std::move (message) }; };

    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // "-" alone and anything after "--" are file names.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-')
        {
            // Argument order is kept, so in single mode the first positional is the input and the
            // second the output.
            positionals.push_back (argument);
            continue;
        }

        if (argument == "--")
        {
            // The first "--" itself is not stored. A second "--" after it becomes a positional.
            optionsEnded = true;
            continue;
        }

        OptionReader reader { arguments, i, argument, std::nullopt, options };

        if (startsWith (argument, "--"))
        {
            // The split is at the first '=', so "--plot=a=b.png" gives the name --plot and the
            // value "a=b.png".
            if (const auto equals = argument.find ('='); equals != std::string::npos)
            {
                reader.name = argument.substr (0, equals);
                reader.inlineValue = argument.substr (equals + 1);
            }
        }

        const auto& table = renderingOptions();
        const auto rendering = std::find_if (table.begin(), table.end(), [&reader] (const RenderingOption& option)
        {
            return reader.name == option.name || (option.shortName != nullptr && reader.name == option.shortName);
        });

        std::optional<Failure> failure;

        if (rendering != table.end())
        {
            // The name is normalised to the long name, so a message about "-q" says "--quiet".
            reader.name = rendering->name;
            failure = rendering->read (reader);
            // Once any --demo has been seen the request stays set for the rest of the arguments.
            demoRequested = demoRequested || reader.demoRequested;

            if (reader.finished)
                return { options, {} };
        }
        else
        {
            // Parameters are matched only as "--" plus their id, so a short form never reaches
            // them.
            const auto definition = std::find_if (parameters.begin(), parameters.end(),
                                                  [&reader] (const ParameterOption& p) { return reader.name == "--" + p.id; });

            if (definition == parameters.end())
                return fail ("unknown option " + quoted (reader.name) + "; valid options are " + listOfOptions (parameters)
                             + " (see --help)");

            // Toggles read only "=value", so a following "off" stays a positional. Numbers and
            // choices take the next argument whatever it begins with, so "-3" is consumed as a
            // value.
            const auto value = definition->kind == ParameterOption::Kind::toggle ? reader.inlineValue : reader.takeValue (true);
            failure = applyParameter (options, *definition, value);
        }

        if (failure)
            return fail (failure->message);
    }

    // Modes are checked only after every argument has been read, so options may come before or
    // after the file names.
    if (const auto failure = checkModes (options, positionals, demoRequested))
        return fail (failure->message);

    return { options, {} };
}

namespace
{
constexpr std::size_t helpColumn = 22; // where the descriptions of --help start

/** The --help lines of one plug-in parameter: option, placeholder, name, range or choices. */
void describeParameterOption (std::ostringstream& text, const ParameterOption& definition)
{
    constexpr auto column = helpColumn;
    auto option = "  --" + definition.id;

    switch (definition.kind)
    {
        case ParameterOption::Kind::number:
            // The placeholder is N for a number with no unit, PERCENT for "%", and otherwise the
            // unit in upper case.
            option += " " + upperCase (definition.unit.empty() ? std::string ("N") : definition.unit == "%" ? std::string ("PERCENT") : definition.unit);
            break;

        case ParameterOption::Kind::choice:
            option += " " + upperCase (definition.id);
            break;

        case ParameterOption::Kind::toggle:
            break;
    }

    // Shorter option texts are padded to the column. A text at or past the column gets a single
    // space. For example, "  --block N" is 11 characters long and gets 11 spaces.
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

            if (definition.acceptsAuto)
                text << std::string (column, ' ') << "or auto: found from the input (see below)\n";

            if (! definition.aliases.empty())
            {
                text << std::string (column, ' ') << "also";

                for (std::size_t i = 0; i < definition.aliases.size(); ++i)
                {
                    const auto& [alias, target] = definition.aliases[i];
                    text << (i == 0 ? " " : ", ") << alias;

                    // "(= target)" is shown only when the target does not begin with the alias
                    // after normalisation, since a plain abbreviation explains itself.
                    if (! startsWith (normaliseChoiceText (target), normaliseChoiceText (alias)))
                        text << " (= " << target << ")";
                }

                text << ", or any unambiguous beginning\n";
            }

            break;
        }

        case ParameterOption::Kind::toggle:
            // Every toggle parameter gets this same fixed sentence.
            text << ": the input comes out unchanged, still time-aligned (default off)\n";
            break;
    }
}
} // namespace

std::string describeUsage (const std::vector<ParameterOption>& parameters)
{
    // Sample rates are printed in kHz with the stream's default formatting, so a rate of 44100
    // would show as 44.1.
    std::ostringstream text;

    // The usage lines in the form help2man turns into the manual page's synopsis.
    text << "Usage: korvane-render [options] INPUT OUTPUT\n"
            "  or:  korvane-render [options] --out-dir DIR INPUT...\n"
            "  or:  korvane-render [options] --demo [DIR]\n"
            "\n"
            "Runs WAV, AIFF or FLAC files (" << lowestSampleRate / 1000.0 << " to " << highestSampleRate / 1000.0
         << " kHz, 16/24/32-bit integer or float) through the Korvane\n"
            "plug-in and writes the corrected audio in the input's format at the input's rate, 24-bit\n"
            "(or 32-bit float with --float), time-aligned with the input and of the same length.\n"
            "\n"
            "Plug-in settings (the plug-in's units and choice texts; case does not matter):\n";

    constexpr auto column = helpColumn;

    for (const auto& definition : parameters)
        describeParameterOption (text, definition);

    text << "\n"
            "Rendering:\n";

    for (const auto& option : renderingOptions())
    {
        auto usage = std::string ("  ") + option.name + (option.shortName != nullptr ? std::string (", ") + option.shortName : std::string())
                   + (option.valueName != nullptr ? std::string (" ") + option.valueName : std::string());
        usage += std::string (usage.size() < column ? column - usage.size() : 1, ' ');

        for (const auto c : option.description)
            usage += c == '\n' ? "\n" + std::string (column, ' ') : std::string (1, c);

        text << usage << "\n";
    }

    // The closing notes on automatic key finding, atomic writes, rate limits and exit status are
    // fixed text and do not depend on the tables.
    text << "\n"
            "With --key auto or --scale auto the whole input is first analysed by the plug-in's own detector and the\n"
            "key and scale are chosen whose notes hold most of the confidently pitched, sung time: a pentatonic scale\n"
            "only where the two further notes of its seven-note scale are missing, Chromatic where no scale fits\n"
            "clearly better or too little is sung, named by the note the take ends on or holds longest. A key or scale\n"
            "given on the command line stays as given; one not given is found as well. The choice, its runner-up and\n"
            "a confidence figure are printed, reported and plotted.\n"
            "\n"
            "The output, plot, report and MIDI file are written to temporary files and renamed into place together\n"
            "only when all of them are complete, so a failure never leaves a partial file or replaces an existing one.\n"
            "Sample rates outside " << lowestSampleRate << " to " << highestSampleRate
         << " Hz are refused rather than clamped: the plug-in would run at\n"
            "another rate than the file's and correct towards wrong notes.\n"
            "\n"
            "Exit status: 0 success, 1 a file could not be processed (in a batch: at least one), 2 usage error.\n";

    return text.str();
}

} // namespace korvane::render
