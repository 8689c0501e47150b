#pragma once

// The renderer's command line, kept free of the framework: a pure function
// from the argument list to either a set of options or one error message, so
// it can be unit-tested and fuzzed without an audio device, files or exit().

#include <optional>
#include <string>
#include <vector>

namespace korvane::render
{

/** One plug-in parameter as the command line offers it: option "--<id>". */
struct ParameterOption
{
    enum class Kind
    {
        number,
        choice,
        toggle
    };

    std::string id;       // the parameter id, also the option name
    std::string name;     // the host-visible name, for the help text
    Kind kind = Kind::number;
    double minimum = 0.0; // numbers only
    double maximum = 0.0;
    double defaultValue = 0.0; // number, choice index, or 0/1
    std::string unit;          // "ms", "%", "Hz", "dB"; may be empty
    std::vector<std::string> choices;
    std::vector<std::pair<std::string, std::string>> aliases; // short form -> choice text
    bool acceptsAuto = false;  // "auto": found from the input itself (key and scale)
};

/** A parameter value as the plug-in stores it: the number, the choice index or 0/1. */
struct ParameterSetting
{
    std::string id;
    double value = 0.0;
};

enum class RenderMode
{
    single,  // INPUT OUTPUT
    batch,   // INPUT... --out-dir DIR
    demo,    // --demo [DIR]
    help,
    version
};

struct RenderOptions
{
    RenderMode mode = RenderMode::single;
    std::vector<std::string> inputs;
    std::string output;          // single mode
    std::string outputDirectory; // batch mode
    std::string demoDirectory;   // demo mode
    std::string plotFile;        // empty: no plot
    std::string reportFile;      // empty: no report
    std::string midiFile;        // empty: no MIDI file
    std::string notesFile;       // empty: the key and scale alone choose the notes
    std::vector<ParameterSetting> settings; // at most one per id, in command-line order
    std::vector<std::string> automatic;     // ids given as "auto", never also in settings
    int blockSize = 512;
    int channel = 0;             // 0 mixes all channels to mono, else 1-based
    bool writeFloat = false;
    bool quiet = false;
    bool live = false;           // through Korvane Live (3 ms) instead of Korvane

    /** The value given for a parameter, if any. */
    std::optional<double> settingFor (const std::string& id) const;

    /** True when the parameter is to be found from each input ("auto"). */
    bool isAutomatic (const std::string& id) const;
};

struct ParseResult
{
    std::optional<RenderOptions> options; // empty when the command line is wrong
    std::string error;                    // why, in one or two sentences
};

inline constexpr int defaultBlockSize = 512;
inline constexpr int largestBlockSize = 65536;
inline constexpr const char* defaultDemoDirectory = "korvane-demo";
inline constexpr int plotWidth = 1600;  // pixels of the --plot picture
inline constexpr int plotHeight = 900;

/** Parses the arguments after the program name. Never throws for any input
    (a failed allocation aside) and never exits. */
ParseResult parseCommandLine (const std::vector<std::string>& arguments, const std::vector<ParameterOption>& parameters);

/** Resolves a choice text: case-insensitive, exact text first, then the
    aliases, then an unambiguous beginning of a text or alias. Returns the item
    index, or an error naming the valid texts. */
std::optional<int> resolveChoice (const ParameterOption& definition, const std::string& text, std::string& error);

/** The --help text. */
std::string describeUsage (const std::vector<ParameterOption>& parameters);

/** The value as the plug-in would show it: a number with one decimal and its
    unit, the choice text, or on/off. */
std::string describeSetting (const ParameterOption& definition, double value);

} // namespace korvane::render
