// Entry point of the hosting test: one GUI initialiser for the process (the
// hosting code needs a message thread), and any framework assertion fails
// the test, except the ones the framework's hosts raise by their own design
// (below), which are no fault of the plug-in.
//
// Given a host check command (HostCheck.h) instead of test options, the
// program runs that instead: the Linux side of the Windows checks.
#include "../support/TestMain.h"
#include "HostCheck.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc > 1 && korvane::hostcheck::isCommand (argv[1]))
    {
        juce::ScopedJuceInitialiser_GUI framework;
        return korvane::hostcheck::run (juce::StringArray (argv + 1, argc - 1));
    }

    ::setenv ("HOME", KORVANE_TEST_HOME, 1);
    // The framework's VST3 host asserts that a plug-in's restart request (here
    // the latency change) comes on the message thread; it comes from the audio
    // thread by design, and the host applies it later.
    std::vector<korvane::test::KnownFrameworkAssertion> known { { "juce_VST3PluginFormat.cpp", "JUCE_ASSERT_MESSAGE_THREAD",
                                                                  "VST3HostContext::restartComponent" } };
   #if JUCE_MAJOR_VERSION >= 8
    // The framework 8's LV2 host looks an identifier up as a URI and then,
    // whatever that found, as a file too: a URI made into a file asserts
    // that it is no absolute path ("Illegal absolute path: urn:...").
    known.push_back ({ "juce_File.cpp", "jassertfalse;", "path.startsWith (\"./\") || path.startsWith (\"../\")" });
   #endif
    return korvane::test::runFrameworkTests (argc, argv, std::move (known));
}
