#pragma once

// One file through the plug-in: open and check the input, find its key if
// asked, stream it block by block through the processor a host would load,
// then describe the result. Every file of the render (audio, plot, report,
// MIDI) is staged under a temporary name and moved into place together at
// the end, so a render either replaces all of them or none.

#include "CommandLine.h"
#include "NotesFile.h"

#include <AnalysisReport.h>
#include <KeyFinder.h>
#include <PitchAnalysis.h>

#include <JuceHeader.h>
#include <SampleLimits.h>

#include <optional>

namespace korvane::render
{

// What the renderer measures and decides about a take comes from the analysis library.
using namespace analysis;

struct RenderJob
{
    juce::File input;
    juce::String inputLabel;  // the input as the user wrote it, for messages
    juce::File output;
    juce::String outputLabel;
    juce::File plot;          // File() for none
    juce::File report;        // File() for none
    juce::File midi;          // File() for none
    std::vector<ParameterSetting> settings;
    const NotesFile* notes = nullptr;   // --notes: the target notes over time; nullptr for none
    bool findKey = false;     // --key auto
    bool findScale = false;   // --scale auto
    int blockSize = defaultBlockSize;
    int channel = 0;          // 0 mixes to mono, else 1-based
    bool writeFloat = false;
    bool live = false;        // through Korvane Live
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
    std::optional<KeyFinding> keyFinding; // when the key or scale was found from the input
    juce::String keyName;                 // the key and scale the render used, e.g. "C Major"
    juce::String keyDescription;          // what was found and why, one line
    int midiNotes = 0;
    double notesFileSeconds = 0.0;        // how much of the input the notes file gave target notes for
};

/** The formats the renderer reads and writes: WAV, AIFF and FLAC. */
void registerRenderFormats (juce::AudioFormatManager& formats);

/** Runs one job. Never throws for a bad file; every failure comes back as a
    message and replaces none of the job's files: an existing output, plot,
    report or MIDI file of the same name is left as it was, and no temporary
    file stays behind. */
RenderResult renderFile (const RenderJob& job, const std::vector<ParameterOption>& parameters, juce::AudioFormatManager& formats);

} // namespace korvane::render
