// The options fuzzer itself is free of the framework; only the replay's
// reading of the corpus and capture of stderr (ReplayMain.cpp) use it.
#include <JuceHeader.h>

/** The command line makes no use of the framework's XML parser, so no
    assertion is expected of it. */
bool isParserInputCheck (const juce::String&) { return false; }
