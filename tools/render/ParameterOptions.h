#pragma once

// The plug-in's parameters as command-line options, made from its parameter
// table alone (plugin/shared/ParameterTable.h, free of the framework), so the command
// line can be tested and fuzzed without the plug-in.

#include "CommandLine.h"

#include <vector>

namespace korvane::render
{

/** The nine parameters as command-line options, in host order, with their
    ranges, units, choice texts and the accepted short forms. */
std::vector<ParameterOption> describePluginParameters();

} // namespace korvane::render
