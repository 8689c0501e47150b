// The renderer's command line, parsed against the plug-in's real parameter table.
#include "RenderTestSupport.h"

#include <CommandLine.h>
#include <ParameterOptions.h>

namespace korvane::test
{
namespace
{
using render::ParseResult;
using render::RenderMode;

// Every test parses against one parameter table. It comes from the plug-in's own description, so
// option names, ranges and choice texts follow the plug-in rather than a copy kept in the tests.
ParseResult parse (std::vector<std::string> arguments)
{
    // A function-local static, so describePluginParameters runs on the first call only and later
    // parses reuse the same table.
    static const auto parameters = render::describePluginParameters();
    return render::parseCommandLine (arguments, parameters);
}

// One accepted option line and the value it must leave in the setting named by id.
struct AcceptedValue
{
    std::vector<std::string> options;
    const char* id;
    // Compared exactly, in the parameter's own units or choice index: C counts as key 0, so F# is
    // 6, and Major is scale choice 1.
    double expected;
};

TEST (CommandLine, AcceptsThePluginsUnitsChoiceTextsAndShortForms)
{
    // Covers the spaced and "=" forms, unit suffixes (%, Hz, dB, a leading +), case-insensitive
    // choice texts and extra spaces inside them, shortened choices ("minor p" reaches choice 4
    // while "minor" alone stays on Natural minor), a bare flag meaning on, and a repeated option
    // where the later value wins (10 then 20 gives 20).
    const AcceptedValue cases[] {
        { { "--speed", "0" }, "speed", 0.0 },
        { { "--speed=12.5" }, "speed", 12.5 },
        { { "--amount", "100" }, "amount", 100.0 },
        { { "--natural", "50%" }, "natural", 50.0 },
        { { "--reference", "441.23" }, "reference", 441.23 },  // the plug-in snaps it to 441.2
        { { "--reference", "432Hz" }, "reference", 432.0 },
        { { "--output", "-6" }, "output", -6.0 },
        { { "--output", "+3 dB" }, "output", 3.0 },
        { { "--key", "F#" }, "key", 6.0 },
        { { "--key", "f#" }, "key", 6.0 },
        { { "--key", "Bb" }, "key", 10.0 },
        { { "--key", "b" }, "key", 11.0 },
        { { "--scale", "Natural minor" }, "scale", 2.0 },
        { { "--scale", "minor" }, "scale", 2.0 },
        { { "--scale", "MAJOR" }, "scale", 1.0 },
        { { "--scale", "major  pentatonic" }, "scale", 3.0 },
        { { "--scale", "minor p" }, "scale", 4.0 },
        { { "--range", "Mid: 80-800 Hz" }, "range", 2.0 },
        { { "--range", "mid" }, "range", 2.0 },
        { { "--range", "HIGH" }, "range", 3.0 },
        { { "--bypass" }, "bypass", 1.0 },
        { { "--bypass=off" }, "bypass", 0.0 },
        { { "--speed", "10", "--speed", "20" }, "speed", 20.0 },
    };

    for (const auto& c : cases)
    {
        // The two file names complete a single-file line, so a case can only fail on its own
        // option rather than on "missing OUTPUT".
        auto arguments = c.options;
        arguments.insert (arguments.end(), { "in.wav", "out.wav" });
        const auto result = parse (arguments);
        // ASSERT ends the test at the first refused line and prints the option with the parser's
        // reason.
        ASSERT_TRUE (result.options) << c.options.front() << ": " << result.error;
        EXPECT_EQ (result.options->settingFor (c.id), c.expected) << c.options.front();
    }
}

// A complete argument list and a fragment that the refusal message must contain.
struct RejectedLine
{
    std::vector<std::string> arguments;
    const char* expectedMessage;
};

TEST (CommandLine, RefusesBadLinesWithAReason)
{
    // Numbers must be finite and whole words: nan, inf, an overflowing 1e999, an empty text and "4
    // 0" are all refused. An option left without its value takes the next word, so "--output
    // out.wav" tries out.wav as a gain, "--key a.wav" tries a.wav as a key, and "--plot --quiet"
    // refuses the option as a file name. The rest check the mode rules: more than two files need
    // --out-dir, --plot and --midi need a single input, --demo takes no input files, and --report
    // and --midi do not apply to --demo.
    const RejectedLine cases[] {
        { { "--speed", "fast", "a.wav", "b.wav" }, "expects a number" },
        { { "--speed", "nan", "a.wav", "b.wav" }, "expects a number" },
        { { "--speed", "inf", "a.wav", "b.wav" }, "expects a number" },
        { { "--speed", "1e999", "a.wav", "b.wav" }, "expects a number" },
        { { "--speed", "", "a.wav", "b.wav" }, "expects a number" },
        { { "--speed", "4 0", "a.wav", "b.wav" }, "expects a number" },
        { { "--speed", "-0.1", "a.wav", "b.wav" }, "out of range" },
        { { "--reference", "450.1", "a.wav", "b.wav" }, "430.0 to 450.0 Hz" },
        { { "--output", "out.wav", "a.wav" }, "output gain" },
        { { "--speed" }, "needs a value" },
        { { "--key", "H", "a.wav", "b.wav" }, "\"C\", \"C#\"" },
        { { "--scale", "pentatonic", "a.wav", "b.wav" }, "unknown --scale" },
        { { "--scale", "major p", "--range", "", "a.wav", "b.wav" }, "unknown --range" },
        { { "--bypass=maybe", "a.wav", "b.wav" }, "on/off" },
        { { "--block", "0", "a.wav", "b.wav" }, "from 1 to 65536" },
        { { "--block", "65537", "a.wav", "b.wav" }, "from 1 to 65536" },
        { { "--block", "512k", "a.wav", "b.wav" }, "from 1 to 65536" },
        { { "--channel", "0", "a.wav", "b.wav" }, "channel number" },
        { { "--float=yes", "a.wav", "b.wav" }, "takes no value" },
        { { "--plot", "--quiet", "a.wav", "b.wav" }, "needs a PNG file name" },
        { { "-x", "a.wav", "b.wav" }, "unknown option \"-x\"" },
        { {}, "no INPUT and OUTPUT" },
        { { "a.wav" }, "missing OUTPUT" },
        { { "a.wav", "b.wav", "c.wav" }, "need --out-dir" },
        { { "--out-dir", "out" }, "at least one INPUT" },
        { { "--plot", "p.png", "--out-dir", "out", "a.wav", "b.wav" }, "single INPUT" },
        { { "--demo", "dir", "a.wav" }, "no input files" },
        { { "--demo", "--report", "r.json" }, "do not apply" },
        { { "--demo", "--midi", "m.mid" }, "do not apply" },
        { { "--range", "auto", "a.wav", "b.wav" }, "unknown --range" },
        { { "--key", "a.wav", "b.wav" }, "or \"auto\"" },
        { { "--midi", "--quiet", "a.wav", "b.wav" }, "needs a MIDI file name" },
        { { "--midi", "m.mid", "--out-dir", "out", "a.wav", "b.wav" }, "single INPUT" },
    };

    for (const auto& c : cases)
    {
        const auto result = parse (c.arguments);
        // The words are joined only to label a failure, each followed by a space.
        std::string line;

        for (const auto& argument : c.arguments)
            line += argument + " ";

        EXPECT_FALSE (result.options) << line;
        // Only a substring is checked, so the text around each fragment may change but the
        // fragment itself must stay.
        EXPECT_NE (result.error.find (c.expectedMessage), std::string::npos) << line << "-> " << result.error;
    }
}

TEST (CommandLine, ChoosesTheModeFromTheArguments)
{
    {
        // Without a directory word, --demo writes into "korvane-demo".
        const auto result = parse ({ "--demo" });
        ASSERT_TRUE (result.options);
        EXPECT_EQ (result.options->mode, RenderMode::demo);
        EXPECT_EQ (result.options->demoDirectory, "korvane-demo");
    }
    {
        // A plain word after --demo is its directory, and the plug-in settings still apply in demo
        // mode.
        const auto result = parse ({ "--demo", "there", "--speed", "0" });
        ASSERT_TRUE (result.options);
        EXPECT_EQ (result.options->demoDirectory, "there");
        EXPECT_EQ (result.options->settingFor ("speed"), 0.0);
    }
    {
        // --out-dir turns any number of inputs into a batch and keeps them in the order given.
        const auto result = parse ({ "--out-dir", "out", "a.wav", "b.aiff", "c.flac" });
        ASSERT_TRUE (result.options);
        EXPECT_EQ (result.options->mode, RenderMode::batch);
        EXPECT_EQ (result.options->inputs, (std::vector<std::string> { "a.wav", "b.aiff", "c.flac" }));
    }
    {
        // After "--" a name may start with a dash.
        const auto result = parse ({ "--block", "64", "--", "-take.wav", "--out.wav" });
        // Past "--" both names are positional, so this is a single render, and the --block given
        // before it still counts.
        ASSERT_TRUE (result.options);
        EXPECT_EQ (result.options->mode, RenderMode::single);
        EXPECT_EQ (result.options->inputs.front(), "-take.wav");
        EXPECT_EQ (result.options->output, "--out.wav");
        EXPECT_EQ (result.options->blockSize, 64);
    }
    {
        // A help flag anywhere wins over everything else on the line, even the unknown "--sped"
        // and the missing OUTPUT that would otherwise be refused.
        const auto result = parse ({ "a.wav", "-h", "--sped" });
        ASSERT_TRUE (result.options);
        EXPECT_EQ (result.options->mode, RenderMode::help);
    }
}

TEST (CommandLine, KeyAndScaleMayBeLeftToTheInputAndTheLastWordWins)
{
    // automatic lists the parameter ids left to be found from the input, in order; key is the
    // expected setting, or nullopt when the key is left automatic.
    struct Case
    {
        std::vector<std::string> options;
        std::vector<std::string> automatic;
        std::optional<double> key;
    };

    // An explicit key after "auto" takes the key back, and "auto" after a key gives it up again,
    // matching "AUTO" and "Auto" in any case.
    const Case cases[] {
        { { "--key", "auto" }, { "key" }, std::nullopt },
        { { "--key=AUTO", "--scale", "Auto" }, { "key", "scale" }, std::nullopt },
        { { "--key", "auto", "--key", "Eb" }, {}, 3.0 },
        { { "--key", "Eb", "--key", "auto" }, { "key" }, std::nullopt },
        { { "--key", "a" }, {}, 9.0 }, // A, not the beginning of "auto"
    };

    for (const auto& c : cases)
    {
        auto arguments = c.options;
        arguments.insert (arguments.end(), { "in.wav", "out.wav" });
        const auto result = parse (arguments);
        ASSERT_TRUE (result.options) << c.options.front() << ": " << result.error;
        // Compared as vectors, so the order "key" then "scale" matters too.
        EXPECT_EQ (result.options->automatic, c.automatic) << c.options.back();
        EXPECT_EQ (result.options->settingFor ("key"), c.key) << c.options.back();
    }
}

TEST (CommandLineProgram, HelpNamesEveryOptionAndExitsWithZero)
{
    // runRenderer runs the built program as a user would and returns its exit code and printed
    // text.
    const auto run = runRenderer ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);

    // Besides every option name, the help must state the automatic key choice and the MIDI file's
    // 960 ticks per quarter at 120 bpm.
    for (const auto* option : { "--speed", "--amount", "--natural", "--reference", "--output", "--key", "--scale", "--range",
                                "--bypass", "--block", "--float", "--channel", "--out-dir", "--plot", "--report", "--midi", "--quiet",
                                "--demo", "or auto: found from the input", "960 ticks per quarter", "120 bpm" })
        EXPECT_TRUE (run.output.contains (option)) << option;

    // The usage lines as help2man reads them for the manual page's synopsis:
    // "Usage:" on the first form, "  or:  " on each further one.
    const auto lines = juce::StringArray::fromLines (run.output);
    // indexOf needs the whole line to match exactly and returns -1 when it is absent, which the
    // next ASSERT turns into a failure.
    const auto first = lines.indexOf ("Usage: korvane-render [options] INPUT OUTPUT");
    ASSERT_GE (first, 0) << run.output;
    // The further forms must follow directly, line by line.
    EXPECT_EQ (lines[first + 1], "  or:  korvane-render [options] --out-dir DIR INPUT...");
    EXPECT_EQ (lines[first + 2], "  or:  korvane-render [options] --demo [DIR]");
}
} // namespace
} // namespace korvane::test
