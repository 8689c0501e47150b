// Entry point of the hosting test: one GUI initialiser for the process (the
// hosting code needs a message thread), and any framework assertion fails
// the test, except the one the VST3 host raises when it applies a latency
// change asynchronously, which is the documented behaviour of this framework
// version and not a fault of the plug-in.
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
    return korvane::test::runFrameworkTests (argc, argv, { { "juce_VST3PluginFormat.cpp", "JUCE_ASSERT_MESSAGE_THREAD",
                                                             "VST3HostContext::restartComponent" } });
}
