/*
 * Builds the descriptions a render hands to its plot and report, opens a job's output streams
 * before any work starts, and writes the plot, report and MIDI file once the audio is done.
 * JobFiles::open stages the audio, plot, report and MIDI destinations through one StagedFiles and
 * keeps a stream pointer for each. writeDescriptions then fills only the streams that open set, so
 * it must run after open succeeded. describeRender reads the processor's current parameter values
 * and pairs each with its displayed text, and describeKeyFound copies a KeyFinding into named
 * fields.
 */
#include "JobFiles.h"

#include "MidiExport.h"
#include "PitchPlot.h"
#include "PluginParameters.h"

#include <algorithm>

namespace korvane::render
{

KeyFoundDescription describeKeyFound (const KeyFinding& finding, const RenderJob& job, const std::vector<std::string>& keys,
                                      const std::vector<std::string>& scales)
{
    // Runner-up and relative are optional in a finding; an absent one becomes an empty string
    // rather than a name.
    auto name = [&] (const std::optional<KeyAndScale>& k) { return k ? nameOf (*k, keys, scales) : std::string(); };

    KeyFoundDescription d;
    d.keyFound = job.findKey;
    d.scaleFound = job.findScale;
    d.choice = name (finding.choice);
    // The key index is reduced modulo the number of key names and the scale index is clamped into
    // range, so an index past the list names its last scale instead of reading past it.
    d.key = keys[(std::size_t) finding.choice.keyIndex % keys.size()];
    d.scale = scales[(std::size_t) std::clamp (finding.choice.scaleIndex, 0, (int) scales.size() - 1)];
    d.runnerUp = name (finding.runnerUp);
    d.relative = name (finding.relative);
    d.confidence = finding.confidence;
    d.coverage = finding.coverage;
    d.runnerUpCoverage = finding.runnerUpCoverage;
    d.sungSeconds = finding.sungSeconds;
    // Any basis other than bestFit (chromatic given, too little sung, no clear fit) means the
    // choice is the one given or the default, not a key found.
    d.fallback = finding.basis != KeyFinding::Basis::bestFit;
    d.explanation = describeKeyFinding (finding, keys, scales);
    return d;
}

RenderDescription describeRender (const RenderJob& job, const juce::AudioFormatReader& reader, juce::int64 latency,
                                  juce::AudioProcessor& processor, const std::vector<ParameterOption>& parameters)
{
    RenderDescription description;
    description.inputName = job.input.getFileName().toStdString();
    description.outputName = job.output.getFileName().toStdString();
    description.sampleRate = reader.sampleRate;
    description.numSamples = reader.lengthInSamples;
    description.inputChannels = (int) reader.numChannels;
    description.channelUsed = job.channel;
    description.latencySamples = (int) latency;
    description.blockSize = job.blockSize;
    description.floatOutput = job.writeFloat;
    description.notesFileName = job.notes != nullptr ? job.notes->file.getFileName().toStdString() : std::string();
    description.settingValues = readSettingValues (processor, parameters);

    // A value whose id matches no definition gets no text, so settings can be shorter than
    // settingValues; a definition id listed twice would add one text per match.
    for (const auto& [id, value] : description.settingValues)
        for (const auto& definition : parameters)
            if (definition.id == id)
                description.settings.emplace_back (id, describeSetting (definition, value));

    return description;
}

juce::String JobFiles::open (const RenderJob& job)
{
    // Each destination is paired with the member its stream goes into; the references bind to the
    // job's files, so this array only lives inside the call.
    const std::pair<const juce::File&, juce::OutputStream**> wanted[] {
        { job.output, &audio }, { job.plot, &plot }, { job.report, &report }, { job.midi, &midi }
    };
    const char* const what[] { "the output", "the plot", "the report", "the MIDI file" };

    for (std::size_t i = 0; i < std::size (wanted); ++i)
    {
        // A default-constructed File marks a file the job does not write; its pointer is left as
        // it was, null in a fresh JobFiles.
        if (wanted[i].first == juce::File())
            continue;

        juce::String error;
        *wanted[i].second = files.add (wanted[i].first, error);

        // The first file that cannot be staged stops the loop, so later files are not opened,
        // while the streams set for earlier ones stay set.
        if (*wanted[i].second == nullptr)
            return juce::String (what[i]) + " " + wanted[i].first.getFullPathName() + " cannot be written: " + error;
    }

    return {};
}

juce::String writeDescriptions (const RenderJob& job, JobFiles& outputs, const RenderDescription& description,
                                const PitchAnalysis& analysis, const AnalysisSummary& summary, RenderResult& result)
{
    // Each description is written only where open staged a stream; a failure returns at once and
    // leaves the later ones unwritten.
    if (outputs.plot != nullptr)
    {
        const auto image = drawPitchPlot (description, analysis.getFrames(), summary, analysis.getParameters());

        if (! juce::PNGImageFormat().writeImageToStream (image, *outputs.plot))
            return "the plot could not be written";
    }

    if (outputs.report != nullptr)
    {
        const auto json = formatAnalysisReport (description, analysis.getFrames(), summary);

        if (! outputs.report->write (json.data(), json.size()))
            return "the report could not be written";
    }

    if (outputs.midi != nullptr)
    {
        const auto notes = notesForMidi (analysis);
        // Counted before the write, so the count is set even when writing fails.
        result.midiNotes = (int) notes.size();

        // The notes are written as a MIDI file of type 1, named after the input file without its
        // extension.
        if (! makeNoteFile (notes, analysis.getFrames(), job.input.getFileNameWithoutExtension()).writeTo (*outputs.midi, 1))
            return "the MIDI file could not be written";

        // An empty note list still writes the file; the user is told that it holds no notes.
        if (notes.empty())
            result.notes.add (job.inputLabel + ": no sung notes found, so the MIDI file " + job.midi.getFileName() + " holds none");
    }

    return {};
}

} // namespace korvane::render
