#pragma once

// A failed framework assertion only prints to stderr and carries on, so each
// test's stderr is captured and any assertion fails the run, except the ones
// a test program names as known framework behaviour (KnownFrameworkAssertions.h).

#include "KnownFrameworkAssertions.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test
{
class AssertionWatcher final : public ::testing::EmptyTestEventListener
{
public:
    explicit AssertionWatcher (std::vector<KnownFrameworkAssertion> toleratedAssertions = {})
        : tolerated (std::move (toleratedAssertions))
    {
    }

    void OnTestStart (const ::testing::TestInfo&) override { ::testing::internal::CaptureStderr(); }

    void OnTestEnd (const ::testing::TestInfo& info) override
    {
        const auto captured = ::testing::internal::GetCapturedStderr();
        std::cerr << captured;

        std::istringstream lines (captured);

        for (std::string line; std::getline (lines, line);)
        {
            if (line.find ("JUCE Assertion failure") == std::string::npos || isKnownFrameworkAssertion (line, tolerated))
                continue;

            std::cerr << "FAILED: framework assertion during " << info.test_suite_name() << "." << info.name() << "\n";
            assertionSeen = true;
        }
    }

    bool assertionSeen = false;

private:
    std::vector<KnownFrameworkAssertion> tolerated;
};
} // namespace korvane::test
