#pragma once

// One file through the plug-in: open and check the input, stream it block by
// block through the processor a host would load, write the time-aligned mono
// output through a temporary file, then the plot and the report.

#include "AnalysisReport.h"
#include "CommandLine.h"
#include "PitchAnalysis.h"

#include <JuceHeader.h>

namespace korvane::render
{

inline constexpr double lowestSampleRate = 8000.0;
inline constexpr double highestSampleRate = 384000.0;

struct RenderJob
{
    juce::File input;
    juce::String inputLabel;  // the input as the user wrote it, for messages
    juce::File output;
    juce::String outputLabel;
    juce::File plot;          // File() for none
    juce::File report;        // File() for none
    std::vector<ParameterSetting> settings;
    int blockSize = defaultBlockSize;
    int channel = 0;          // 0 mixes to mono, else 1-based
    bool writeFloat = false;
    bool showProgress = false;
};

struct RenderResult
{
    bool succeeded = false;
    juce::String error;        // one line, starting with the file it is about
    juce::StringArray notes;   // things the user should know about a successful render
    double durationSeconds = 0.0;
    double sampleRate = 0.0;
    double realTimeFactor = 0.0;
    AnalysisSummary summary;
};

/** The formats the renderer reads and writes: WAV, AIFF and FLAC. */
void registerRenderFormats (juce::AudioFormatManager& formats);

/** Runs one job. Never throws for a bad file; every failure comes back as
    a message and leaves no output, plot or report behind (an existing file
    of the same name is left as it was). */
RenderResult renderFile (const RenderJob& job, const std::vector<ParameterOption>& parameters, juce::AudioFormatManager& formats);

/** A mono writer onto a stream the writer does not own (writeFileSafely owns it). */
std::unique_ptr<juce::AudioFormatWriter> createMonoWriter (juce::AudioFormat& format, juce::OutputStream& stream,
                                                           double sampleRate, int bitsPerSample);

/** Writes a file through a temporary sibling that is renamed over the target
    only when the writer succeeded. */
bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write, juce::String& error);

} // namespace korvane::render
