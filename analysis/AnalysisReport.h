#pragma once

// The --report file: the per-frame analysis behind the plot and the
// before/after summary, as JSON.

#include "PitchAnalysis.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::analysis
{

/** The key and scale found from the input (--key auto, --scale auto), as the report and plot tell it. */
struct KeyFoundDescription
{
    bool keyFound = false;      // the key was "auto"
    bool scaleFound = false;    // the scale was "auto"
    std::string choice;         // "C Major", or "Chromatic"
    std::string key, scale;     // the choice texts used
    std::string runnerUp;       // empty if none
    std::string relative;       // the other name of the same notes; empty if not asked
    double confidence = 0.0;
    double coverage = 0.0;
    double runnerUpCoverage = 0.0;
    double sungSeconds = 0.0;
    bool fallback = false;      // the choice is a fallback, not a best fit
    std::string explanation;    // the line the renderer printed
};

/** Everything about one render that the report and the plot describe. */
struct RenderDescription
{
    std::string inputName;
    std::string outputName;
    double sampleRate = 0.0;
    std::int64_t numSamples = 0;
    int inputChannels = 1;
    int channelUsed = 0;        // 0 = all channels mixed to mono, else 1-based
    int latencySamples = 0;
    int blockSize = 0;
    bool floatOutput = false;
    std::vector<std::pair<std::string, std::string>> settings; // parameter id -> value as the plug-in shows it
    std::vector<std::pair<std::string, double>> settingValues; // parameter id -> stored value
    std::optional<KeyFoundDescription> keyFound;
    std::string notesFileName;  // the --notes file, empty without one
};

/** The report as JSON text (valid UTF-8 whatever bytes the names hold: bytes
    that are not UTF-8 are replaced by U+FFFD). Frames that are not voiced
    carry null pitches. */
std::string formatAnalysisReport (const RenderDescription& description,
                                  const std::vector<FrameRecord>& frames,
                                  const AnalysisSummary& summary);

} // namespace korvane::analysis
