// Entry point of the renderer tests: the path of the built korvane-render is
// the one argument left after GoogleTest has taken its own. A framework
// assertion, here or in the renderer the tests run, fails the run.
#include "RenderTestSupport.h"

#include <tests/support/AssertionWatcher.h>

#include <iostream>

// The watcher can only fail on what the framework logs: in every build type
// of the tests, its assertions must be compiled in and logged.
#if ! (JUCE_DEBUG || JUCE_LOG_ASSERTIONS)
 #error "test builds need framework assertions logged (KORVANE_LOG_ASSERTIONS)"
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;

    if (argc > 1)
        korvane::test::setRendererPath (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    auto* watcher = new korvane::test::AssertionWatcher();
    ::testing::UnitTest::GetInstance()->listeners().Append (watcher); // owned by GoogleTest

    const auto result = RUN_ALL_TESTS();

    // A group filter that matches nothing would otherwise pass silently.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0)
    {
        std::cerr << "no test matches the filter\n";
        return 1;
    }

    return (result != 0 || watcher->assertionSeen) ? 1 : 0;
}
