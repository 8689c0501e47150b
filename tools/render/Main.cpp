// korvane-render: corrects audio files from the command line through the same
// processor the plug-ins run, and renders the built-in demo.

#include "CommandLine.h"
#include "NotesFile.h"
#include "PluginParameters.h"
#include "RenderJob.h"
#include "RenderOutput.h"

#include <DemoVoice.h>
#include <plugin/Parameters.h>

#include <JuceHeader.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace korvane::render
{
namespace
{
// Exit codes: 0 on success, 1 when a render, a file read or a folder creation fails, 2 when the
// command line or an output name is refused before any work.
enum ExitCode
{
    success = 0,
    processingFailure = 1,
    usageError = 2
};

// Used to show progress only on a terminal, so redirected stderr gets no progress output.
bool stderrIsTerminal()
{
   #if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
   #else
    return isatty (STDERR_FILENO) != 0;
   #endif
}

// A relative path is taken from the current working directory, while an absolute path is used as
// it stands.
juce::File resolvePath (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

/** Same path, or two names (links) for the same existing file. */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    // Equal paths are checked first without touching the disk; otherwise
    // std::filesystem::equivalent also catches two links to one file.
    if (a == b)
        return true;

    std::error_code error;
    const auto same = std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
    // Any error, as when either path does not exist yet, counts as not the same file.
    return same && ! error;
}

int reportUsageError (const juce::String& message)
{
    // Returns exit code 2 so callers can return it directly.
    std::cerr << "korvane-render: " << message << "\nTry 'korvane-render --help'.\n";
    return usageError;
}

void reportFailure (const juce::String& message)
{
    std::cerr << "korvane-render: error: " << message << "\n";
}

juce::String cents (const std::optional<double>& value)
{
    // One decimal: 12.34 prints as "12.3 cents"; no value means no pitch was found.
    return value ? juce::String (*value, 1) + " cents" : juce::String ("n/a (no pitch found)");
}

void printNotes (const RenderResult& result, const RenderOptions& options)
{
    if (! options.quiet)
        for (const auto& note : result.notes)
            std::cerr << "korvane-render: note: " << note << "\n";
}

// The summary goes to stdout while notes and errors go to stderr, so the two can be redirected
// apart.
void printSummaryLine (const RenderJob& job, const RenderResult& result, const RenderOptions& options)
{
    if (options.quiet)
        return;

    if (result.keyFinding)
        std::cout << job.inputLabel << ": key and scale: " << result.keyDescription << "\n";

    if (job.midi != juce::File())
        std::cout << job.inputLabel << ": " << result.midiNotes << " notes written to " << job.midi.getFullPathName() << "\n";

    // The real-time factor keeps one decimal below 10 and is rounded to a whole number from 10 on:
    // 3.46 shows as 3.5x, 123.4 as 123x.
    std::cout << job.inputLabel << " -> " << job.outputLabel << ": " << juce::String (result.durationSeconds, 2) << " s at "
              << juce::String (result.sampleRate, 0) << " Hz, " << (result.realTimeFactor < 10.0 ? juce::String (result.realTimeFactor, 1) : juce::String (juce::roundToInt (result.realTimeFactor)))
              << "x real time; distance from the nearest note, median: before " << cents (result.summary.before.medianCents)
              << ", after " << cents (result.summary.after.medianCents) << "\n";
}

// The input is kept both resolved, for reading, and as typed, as the label in messages.
RenderJob makeJob (const RenderOptions& options, const std::string& input, const juce::File& output, const juce::String& outputLabel,
                   const NotesFile* notes)
{
    RenderJob job;
    job.input = resolvePath (input);
    job.inputLabel = juce::String::fromUTF8 (input.c_str());
    job.output = output;
    job.outputLabel = outputLabel;
    job.settings = options.settings;
    job.notes = notes;
    // A key or scale given as "auto" is found from the input; the parser keeps such ids out of the
    // settings copied above.
    job.findKey = options.isAutomatic (ParameterIds::key);
    job.findScale = options.isAutomatic (ParameterIds::scale);
    job.blockSize = options.blockSize;
    job.channel = options.channel;
    job.writeFloat = options.writeFloat;
    job.live = options.live;
    job.showProgress = ! options.quiet && stderrIsTerminal();
    return job;
}

/** Checks an output name before any work: a folder, the input itself, or an
    extension none of the formats writes. Returns an error or an empty string. */
juce::String checkOutputName (const juce::File& output, const juce::String& label, const juce::File& input,
                              const RenderOptions& options, juce::AudioFormatManager& formats)
{
    // Checks run in this order, so a folder is reported before a clash with the input or a bad
    // extension.
    if (output.isDirectory())
        return "OUTPUT " + label + " is a folder; give a file name, or use --out-dir";

    if (isSameFile (output, input))
        return "OUTPUT " + label + " is the INPUT file itself; refusing to overwrite the original";

    // The output format is chosen by the output's extension alone, whatever the format of the
    // input.
    auto* format = formats.findFormatForFileExtension (output.getFileExtension());

    if (format == nullptr)
        return "OUTPUT " + label + " must end in .wav, .aif/.aiff or .flac, the format family of the input";

    // --float is refused for any registered format that is not the WAV one, found by a
    // dynamic_cast.
    if (options.writeFloat && dynamic_cast<juce::WavAudioFormat*> (format) == nullptr)
        return "--float needs a WAV output: " + format->getFormatName() + " holds no 32-bit float samples";

    return {};
}

/** Reads the --notes file, once every usage error has been ruled out and
    before anything is written: a file that is not MIDI stops the whole
    render. Returns false (after saying why) when it cannot be read. */
bool readNotesOption (const RenderOptions& options, std::optional<NotesFile>& notes)
{
    // No --notes is not a failure: notes stays empty and the render corrects to the key and scale
    // alone.
    if (options.notesFile.empty())
        return true;

    juce::String error;
    notes = readNotesFile (resolvePath (options.notesFile), error);

    // The caller turns false into exit code 1.
    if (! notes)
        reportFailure ("--notes " + juce::String::fromUTF8 (options.notesFile.c_str()) + ": " + error);

    return notes.has_value();
}

/** Why an output would overwrite the --notes file, or an empty string. */
juce::String overwritesNotes (const juce::File& destination, const juce::String& writtenBy, const RenderOptions& options)
{
    // No --notes file, or a different file, leaves nothing to report.
    if (options.notesFile.empty() || ! isSameFile (destination, resolvePath (options.notesFile)))
        return {};

    return writtenBy + " is the same file as the --notes file " + juce::String::fromUTF8 (options.notesFile.c_str())
         + "; refusing to overwrite the notes it corrects to";
}

int runSingle (const RenderOptions& options, const std::vector<ParameterOption>& parameters, juce::AudioFormatManager& formats)
{
    const auto outputLabel = juce::String::fromUTF8 (options.output.c_str());
    // The notes pointer stays null until every name check passed, so no notes file is read for a
    // command line that is refused.
    auto job = makeJob (options, options.inputs.front(), resolvePath (options.output), outputLabel, nullptr);

    if (const auto problem = checkOutputName (job.output, outputLabel, job.input, options, formats); problem.isNotEmpty())
        return reportUsageError (problem);

    if (const auto problem = overwritesNotes (job.output, "OUTPUT " + outputLabel, options); problem.isNotEmpty())
        return reportUsageError (problem);

    // Every file written must be distinct from the input and from each other.
    std::vector<std::pair<juce::File, juce::String>> written { { job.output, "OUTPUT" } };

    // Checks one optional extra file against the input, each file already accepted and the --notes
    // file, in that order. An accepted path is resolved into the job's destination and joins
    // written, so later options are checked against it too.
    auto addExtraFile = [&] (const std::string& path, const char* option, juce::File& destination) -> juce::String
    {
        if (path.empty())
            return {};

        destination = resolvePath (path);

        if (destination.isDirectory())
            return juce::String (option) + " " + juce::String::fromUTF8 (path.c_str()) + " is a folder; give a file name";

        if (isSameFile (destination, job.input))
            return juce::String (option) + " " + juce::String::fromUTF8 (path.c_str()) + " is the INPUT file; refusing to overwrite it";

        for (const auto& [file, what] : written)
            if (isSameFile (destination, file))
                return juce::String (option) + " " + juce::String::fromUTF8 (path.c_str()) + " is the same file as the " + what;

        if (const auto problem = overwritesNotes (destination, juce::String (option) + " " + juce::String::fromUTF8 (path.c_str()), options);
            problem.isNotEmpty())
            return problem;

        written.emplace_back (destination, option);
        return {};
    };

    // Plot, report and MIDI are checked in that order, so a clash is blamed on the later option: a
    // --report naming the --plot file is reported as the same file as the --plot.
    if (const auto problem = addExtraFile (options.plotFile, "--plot", job.plot); problem.isNotEmpty())
        return reportUsageError (problem);

    if (const auto problem = addExtraFile (options.reportFile, "--report", job.report); problem.isNotEmpty())
        return reportUsageError (problem);

    if (const auto problem = addExtraFile (options.midiFile, "--midi", job.midi); problem.isNotEmpty())
        return reportUsageError (problem);

    // Kept alive here for as long as job points to it during renderFile.
    std::optional<NotesFile> notes;

    if (! readNotesOption (options, notes))
        return processingFailure;

    job.notes = notes ? &*notes : nullptr;
    const auto result = renderFile (job, parameters, formats);

    if (! result.succeeded)
    {
        reportFailure (result.error);
        return processingFailure;
    }

    printNotes (result, options);
    printSummaryLine (job, result, options);
    return success;
}

int runBatch (const RenderOptions& options, const std::vector<ParameterOption>& parameters, juce::AudioFormatManager& formats)
{
    // Each output is the input's file name inside this folder, so two inputs with one name from
    // different folders clash and are refused.
    const auto directory = resolvePath (options.outputDirectory);

    // A folder that does not exist yet passes this check; it is created only after every input
    // passed.
    if (directory.existsAsFile())
        return reportUsageError ("--out-dir " + juce::String::fromUTF8 (options.outputDirectory.c_str()) + " is a file, not a folder");

    // Where every input goes is known before anything is written, so a batch
    // that would overwrite one of its own inputs, or one output with another,
    // is refused as a whole rather than after some of it is done.
    std::vector<juce::File> outputs;

    for (const auto& input : options.inputs)
    {
        const auto inputFile = resolvePath (input);
        const auto output = directory.getChildFile (inputFile.getFileName());
        const auto label = juce::String::fromUTF8 (input.c_str());

        // An input path with an empty file name would make its output the folder itself, so it is
        // refused like an overwrite.
        if (inputFile.getFileName().isEmpty() || isSameFile (output, inputFile))
            return reportUsageError (label + ": its output would overwrite the input itself; choose another --out-dir");

        // Each output is compared with every earlier one, so n inputs need n·(n−1)/2 checks.
        for (std::size_t earlier = 0; earlier < outputs.size(); ++earlier)
            if (isSameFile (output, outputs[earlier]))
                return reportUsageError (label + ": has the same name as an earlier input, "
                                         + juce::String::fromUTF8 (options.inputs[earlier].c_str()) + ", so its output would overwrite that one's");

        if (output.isDirectory())
            return reportUsageError (label + ": its output " + output.getFullPathName() + " is a folder");

        if (const auto problem = overwritesNotes (output, label + ": its output " + output.getFullPathName(), options); problem.isNotEmpty())
            return reportUsageError (problem);

        outputs.push_back (output);
    }

    std::optional<NotesFile> notes;

    if (! readNotesOption (options, notes))
        return processingFailure;

    // Created only after every input and the notes file passed, so a refused batch leaves no
    // folder behind.
    if (! directory.isDirectory())
    {
        if (const auto created = directory.createDirectory(); created.failed())
        {
            reportFailure ("cannot create the folder " + directory.getFullPathName() + ": " + created.getErrorMessage());
            return processingFailure;
        }
    }

    int failures = 0, rendered = 0;
    juce::StringArray keysFound;

    // A failed file is reported and skipped while the rest still render; one failure is enough to
    // make the exit code 1.
    for (std::size_t i = 0; i < options.inputs.size(); ++i)
    {
        const auto& input = options.inputs[i];
        auto job = makeJob (options, input, outputs[i], outputs[i].getFullPathName(), notes ? &*notes : nullptr);
        const auto result = renderFile (job, parameters, formats);

        if (! result.succeeded)
        {
            reportFailure (result.error);
            ++failures;
            continue;
        }

        ++rendered;
        printNotes (result, options);
        printSummaryLine (job, result, options);

        if (result.keyFinding)
            keysFound.add (job.inputLabel + ": " + result.keyName);
    }

    // The final count is printed even with --quiet when something failed.
    if (! options.quiet || failures > 0)
    {
        std::cerr << "korvane-render: " << rendered << " of " << options.inputs.size() << " files rendered into "
                  << directory.getFullPathName() << (failures > 0 ? ", " + juce::String (failures) + " failed" : juce::String()) << "\n";

        if (! options.quiet && ! keysFound.isEmpty())
            std::cerr << "korvane-render: keys found: " << keysFound.joinIntoString ("; ") << "\n";
    }

    return failures > 0 ? processingFailure : success;
}

int runDemo (const RenderOptions& options, const std::vector<ParameterOption>& parameters, juce::AudioFormatManager& formats)
{
    const auto directory = resolvePath (options.demoDirectory);

    if (directory.existsAsFile())
        return reportUsageError ("--demo " + juce::String::fromUTF8 (options.demoDirectory.c_str()) + " is a file, not a folder");

    // JUCE's createDirectory succeeds on a folder that already exists, so the demo can be rerun
    // into the same folder.
    if (const auto created = directory.createDirectory(); created.failed())
    {
        reportFailure ("cannot create the folder " + directory.getFullPathName() + ": " + created.getErrorMessage());
        return processingFailure;
    }

    const auto input = directory.getChildFile ("input.wav");
    juce::String error;

    // The synthesised voice is written as a 24-bit mono WAV at demoSampleRate; the lambda's bool
    // tells writeFileSafely whether the write counts as done.
    const auto written = writeFileSafely (input, [] (juce::OutputStream& stream)
    {
        const auto samples = synthesiseDemoVoice (demoSampleRate);

        juce::WavAudioFormat wav;
        const auto writer = createMonoWriter (wav, stream, demoSampleRate, 24);
        const float* channels[] { samples.data() };
        return writer != nullptr && writer->writeFromFloatArrays (channels, 1, (int) samples.size());
    }, error);

    if (! written)
    {
        reportFailure (input.getFullPathName() + ": " + error);
        return processingFailure;
    }

    // The demo corrects in C major; any setting given on the command line still wins.
    auto demoOptions = options;

    // Adds a choice only when the user gave neither a value nor "auto" for that id; the choice is
    // matched by exact text in the plug-in's list, and nothing is added if no choice matches.
    auto useByDefault = [&demoOptions, &parameters] (const char* id, const char* choiceText)
    {
        if (demoOptions.settingFor (id) || demoOptions.isAutomatic (id))
            return;

        for (const auto& definition : parameters)
            for (std::size_t i = 0; i < definition.choices.size(); ++i)
                if (definition.id == id && definition.choices[i] == choiceText)
                    demoOptions.settings.push_back ({ id, (double) i });
    };

    useByDefault (ParameterIds::key, "C");
    useByDefault (ParameterIds::scale, "Major");

    // The label becomes the bare file name rather than the full path passed as the input.
    auto job = makeJob (demoOptions, input.getFullPathName().toStdString(), directory.getChildFile ("corrected.wav"), "corrected.wav", nullptr);
    job.inputLabel = "input.wav";
    // The demo always writes a plot and a report next to its audio.
    job.plot = directory.getChildFile ("pitch.png");
    job.report = directory.getChildFile ("report.json");

    const auto result = renderFile (job, parameters, formats);

    if (! result.succeeded)
    {
        reportFailure (result.error);
        return processingFailure;
    }

    printNotes (result, options);

    if (! options.quiet)
    {
        // The wording looks at options, not demoOptions, so the C major defaults added above still
        // count as default settings.
        std::cout << "Korvane demo: a synthesised vocal line that misses the notes of C major by 20 to 45 cents,\n"
                     "corrected in " << result.keyName << " with the plug-in's "
                  << (options.settings.empty() ? "default settings" : "settings given on the command line") << ".\n"
                  << "  input      " << input.getFullPathName() << "\n"
                  << "  corrected  " << job.output.getFullPathName() << "\n"
                  << "  plot       " << job.plot.getFullPathName() << "\n"
                  << "  report     " << job.report.getFullPathName() << "\n"
                  << (result.keyFinding ? "Key and scale: " + result.keyDescription + "\n" : juce::String())
                  << "Distance from the nearest note of the scale over the pitched frames:\n"
                  << "  median           before " << cents (result.summary.before.medianCents) << ", after "
                  << cents (result.summary.after.medianCents) << "\n"
                  << "  95th percentile  before " << cents (result.summary.before.percentile95Cents) << ", after "
                  << cents (result.summary.after.percentile95Cents) << "\n";
    }

    return success;
}

/** The argument with every byte outside printable ASCII shown as \xNN. */
std::string escapedBytes (const std::string& text)
{
    std::string shown;

    for (const auto c : text)
    {
        const auto byte = (unsigned char) c;

        // Printable ASCII, 0x20 to 0x7e, is kept; each other byte becomes four characters, so byte
        // 0xe9 shows as \xe9 and the five-byte buffer holds it with its terminator.
        if (byte >= 0x20 && byte < 0x7f)
        {
            shown += c;
        }
        else
        {
            char escaped[5];
            std::snprintf (escaped, sizeof (escaped), "\\x%02x", (unsigned) byte);
            shown += escaped;
        }
    }

    return shown;
}

/** The framework's strings misread bytes that are not UTF-8 and can write
    past their own buffers on them, so such an argument (a file name in an
    older 8-bit encoding) is refused before it reaches any of them. */
std::optional<std::string> findArgumentNotInUtf8 (const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments)
    {
        // Only the first bad argument is reported; the dumped text itself is discarded.
        try
        {
            // The library's strict check: over-long forms, surrogates and stray bytes are refused.
            (void) nlohmann::json (argument).dump();
        }
        catch (const nlohmann::json::type_error&)
        {
            return escapedBytes (argument);
        }
    }

    return std::nullopt;
}

int runRenderer (const std::vector<std::string>& arguments)
{
    // Runs before anything else, even --help, so no bad bytes reach the parser or the framework's
    // strings.
    if (const auto bad = findArgumentNotInUtf8 (arguments))
        return reportUsageError ("the argument \"" + juce::String (*bad) + "\" is not valid UTF-8 (its other bytes shown as \\xNN); "
                                 "rename the file to a UTF-8 name");

    const auto parameters = describePluginParameters();
    const auto parsed = parseCommandLine (arguments, parameters);

    // A parse error is a usage error, exit code 2.
    if (! parsed.options)
        return reportUsageError (juce::String::fromUTF8 (parsed.error.c_str()));

    const auto& options = *parsed.options;
    juce::AudioFormatManager formats;
    registerRenderFormats (formats);

    switch (options.mode)
    {
        case RenderMode::help:
            std::cout << describeUsage (parameters);
            return success;

        case RenderMode::version:
            std::cout << "korvane-render " << KORVANE_RENDER_VERSION << "\n";
            return success;

        case RenderMode::demo:
            return runDemo (options, parameters, formats);

        case RenderMode::single:
        case RenderMode::batch:
            break;
    }

    // Only single and batch reach here.
    return options.mode == RenderMode::single ? runSingle (options, parameters, formats)
                                              : runBatch (options, parameters, formats);
}
} // namespace
} // namespace korvane::render

int main (int argc, char* argv[])
{
    // argv[0], the program name, is left out, as parseCommandLine expects.
    const std::vector<std::string> arguments (argv + 1, argv + argc);

    // The plug-in's parameter store runs a timer, which needs a message thread.
    juce::ScopedJuceInitialiser_GUI framework;

    // Any exception from parsing or rendering ends as a message and exit code 1 rather than ending
    // the process unreported.
    try
    {
        return korvane::render::runRenderer (arguments);
    }
    catch (const std::exception& e)
    {
        std::cerr << "korvane-render: error: " << e.what() << "\n";
    }
    catch (...)
    {
        std::cerr << "korvane-render: error: unexpected failure\n";
    }

    return korvane::render::processingFailure;
}
