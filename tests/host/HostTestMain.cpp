// Entry point of the hosting test: one GUI initialiser for the process (the
// hosting code needs a message thread), and any framework assertion fails
// the test, except the one the VST3 host raises when it applies a latency
// change asynchronously, which is the documented behaviour of this framework
// version and not a fault of the plug-in.
//
// Given a host check command (HostCheck.h) instead of test options, the
// program runs that instead: the Linux side of the Windows checks.
#include "../support/AssertionWatcher.h"
#include "HostCheck.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdlib>

// The watcher can only fail on what the framework logs: in every build type
// of the tests, its assertions must be compiled in and logged.
#if ! (JUCE_DEBUG || JUCE_LOG_ASSERTIONS)
 #error "test builds need framework assertions logged (KORVANE_LOG_ASSERTIONS)"
#endif

int main (int argc, char** argv)
{
    if (argc > 1 && korvane::hostcheck::isCommand (argv[1]))
    {
        juce::ScopedJuceInitialiser_GUI framework;
        return korvane::hostcheck::run (juce::StringArray (argv + 1, argc - 1));
    }

    ::testing::InitGoogleTest (&argc, argv);
    ::setenv ("HOME", KORVANE_TEST_HOME, 1);
    juce::ScopedJuceInitialiser_GUI framework;

    auto* watcher = new korvane::test::AssertionWatcher ({ "juce_VST3PluginFormat.cpp:3635" });
    ::testing::UnitTest::GetInstance()->listeners().Append (watcher); // owned by GoogleTest

    const auto result = RUN_ALL_TESTS();
    return (result != 0 || watcher->assertionSeen) ? 1 : 0;
}
