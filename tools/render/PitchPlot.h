#pragma once

// The --plot picture: input and output pitch of a whole file on a note grid,
// drawn with the framework's own graphics (no plotting library).

#include <AnalysisReport.h>
#include <PitchAnalysis.h>

#include <JuceHeader.h>

namespace korvane::render
{

// What the renderer measures and decides about a take comes from the analysis library.
using namespace analysis;

/** Draws the plot at plotWidth x plotHeight pixels. Never fails; a file
    without any pitched frame gets an empty grid and says so. */
juce::Image drawPitchPlot (const RenderDescription& description,
                           const std::vector<FrameRecord>& frames,
                           const AnalysisSummary& summary,
                           const EngineParams& params);

/** The title line: the input's name, and the key found from it if it was. */
juce::String plotTitle (const RenderDescription& description);

} // namespace korvane::render
