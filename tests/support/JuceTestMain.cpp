// Test entry point for everything that uses the framework: one GUI
// initialiser for the whole process (the parameter store starts a timer, and
// the editor tests need a message thread), created after GoogleTest has read
// its arguments.
//
// A failed framework assertion only prints to stderr and carries on, so each
// test's stderr is captured and any assertion makes the run fail.
#include "AssertionWatcher.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

// The watcher can only fail on what the framework logs: in every build type
// of the tests, its assertions must be compiled in and logged.
#if ! (JUCE_DEBUG || JUCE_LOG_ASSERTIONS)
 #error "test builds need framework assertions logged (KORVANE_LOG_ASSERTIONS)"
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;

    auto* watcher = new korvane::test::AssertionWatcher();
    ::testing::UnitTest::GetInstance()->listeners().Append (watcher); // owned by GoogleTest

    const auto result = RUN_ALL_TESTS();
    return (result != 0 || watcher->assertionSeen) ? 1 : 0;
}
