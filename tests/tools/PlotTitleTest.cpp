// The --plot picture's title: the key and scale found from the take, with its
// confidence and runner-up.
#include <AnalysisReport.h>
#include <PitchPlot.h>

#include <gtest/gtest.h>

namespace korvane::test
{
namespace
{
TEST (RenderPlot, TheTitleNamesTheKeyFoundItsConfidenceAndRunnerUp)
{
    analysis::RenderDescription description;
    description.inputName = "take.wav";
    description.keyFound = analysis::KeyFoundDescription { true, true, "A Natural minor", "A", "Natural minor", "D Natural minor", "C Major",
                                                         0.87, 0.98, 0.9, 6.0, false, "A Natural minor found" };
    EXPECT_EQ (render::plotTitle (description), "Korvane pitch correction: take.wav, A Natural minor found (confidence 87%, runner-up D Natural minor)");
}
} // namespace
} // namespace korvane::test
