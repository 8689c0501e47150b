#pragma once

// The files one render writes: all of them opened up front under temporary
// names, and what describes the render (plot, report, MIDI file) written into
// them once the audio is done.

#include "RenderJob.h"
#include "RenderOutput.h"

namespace korvane::render
{

// What the renderer measures and decides about a take comes from the analysis library.
using namespace analysis;

/** The streams of a job's files, each staged under a temporary name; the
    ones the job does not write stay null. */
struct JobFiles
{
    StagedFiles files;
    juce::OutputStream* audio = nullptr;
    juce::OutputStream* plot = nullptr;
    juce::OutputStream* report = nullptr;
    juce::OutputStream* midi = nullptr;

    /** Opens every file the job writes, before any work, so that an unwritable
        place fails the render at once. Returns an error or an empty string. */
    juce::String open (const RenderJob& job);
};

/** The key found, as the report and the plot tell it. */
KeyFoundDescription describeKeyFound (const KeyFinding& finding, const RenderJob& job, const std::vector<std::string>& keys,
                                      const std::vector<std::string>& scales);

/** The file, the render's figures and every setting as the plug-in shows it. */
RenderDescription describeRender (const RenderJob& job, const juce::AudioFormatReader& reader, juce::int64 latency,
                                  juce::AudioProcessor& processor, const std::vector<ParameterOption>& parameters);

/** The plot, the report and the MIDI file into their staged streams; notes
    for the user go into the result. Returns why it failed, or an empty string. */
juce::String writeDescriptions (const RenderJob& job, JobFiles& outputs, const RenderDescription& description,
                                const PitchAnalysis& analysis, const AnalysisSummary& summary, RenderResult& result);

} // namespace korvane::render
