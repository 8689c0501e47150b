// Entry point of the hosting test: one GUI initialiser for the process (the
// hosting code needs a message thread), and any framework assertion fails
// the test, except the one the VST3 host raises when it applies a latency
// change asynchronously, which is the documented behaviour of this framework
// version and not a fault of the plug-in.
#include "../support/AssertionWatcher.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::setenv ("HOME", KORVANE_TEST_HOME, 1);
    juce::ScopedJuceInitialiser_GUI framework;

    auto* watcher = new korvane::test::AssertionWatcher ({ "juce_VST3PluginFormat.cpp:3635" });
    ::testing::UnitTest::GetInstance()->listeners().Append (watcher); // owned by GoogleTest

    const auto result = RUN_ALL_TESTS();
    return (result != 0 || watcher->assertionSeen) ? 1 : 0;
}
