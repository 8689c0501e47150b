#pragma once

// The host check's commands (HostCheck.cpp), for a program that already holds
// the framework's GUI initialiser.
#include <juce_core/juce_core.h>

namespace korvane::hostcheck
{
/** True when the word names one of the commands run() takes. */
bool isCommand (const juce::String& word);

/** Runs one command (args[0]) and returns the process exit status: 0 when
    every check passed, 1 when one failed, 2 for a malformed command. */
int run (const juce::StringArray& args);
} // namespace korvane::hostcheck
