#pragma once

// The one entry point of the test programs that use the framework: one GUI
// initialiser for the whole process (the parameter store starts a timer, the
// editor tests need a message thread, the hosting code needs one too),
// created after GoogleTest has read its arguments.
//
// A failed framework assertion only prints to stderr and carries on, so each
// test's stderr is captured and any assertion makes the run fail, except the
// ones a program names as known framework behaviour. A filter that matches no
// test fails too, so a test that was meant to run cannot silently not exist.

#include "AssertionWatcher.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

// The watcher can only fail on what the framework logs: in every build type
// of the tests, its assertions must be compiled in and logged.
#if ! (JUCE_DEBUG || JUCE_LOG_ASSERTIONS)
 #error "test builds need framework assertions logged (KORVANE_LOG_ASSERTIONS)"
#endif

namespace korvane::test
{
inline int runFrameworkTests (int argc, char** argv, std::vector<KnownFrameworkAssertion> toleratedAssertions = {})
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;

    auto* watcher = new AssertionWatcher (std::move (toleratedAssertions));
    ::testing::UnitTest::GetInstance()->listeners().Append (watcher); // owned by GoogleTest

    const auto result = RUN_ALL_TESTS();

    if (! GTEST_FLAG_GET (list_tests) && ::testing::UnitTest::GetInstance()->test_to_run_count() == 0)
    {
        std::cerr << "no test matches the filter\n";
        return 1;
    }

    return (result != 0 || watcher->assertionSeen) ? 1 : 0;
}
} // namespace korvane::test
