// Entry point of the hosting test: one GUI initialiser for the process (the
// hosting code needs a message thread), and any framework assertion fails
// the test, except the one the VST3 host raises when it applies a latency
// change asynchronously, which is the documented behaviour of this framework
// version and not a fault of the plug-in.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace
{
class AssertionWatcher final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override { ::testing::internal::CaptureStderr(); }

    void OnTestEnd (const ::testing::TestInfo& info) override
    {
        const auto captured = ::testing::internal::GetCapturedStderr();
        std::cerr << captured;

        std::istringstream lines (captured);

        for (std::string line; std::getline (lines, line);)
        {
            if (line.find ("JUCE Assertion failure") != std::string::npos
                && line.find ("juce_VST3PluginFormat.cpp:3635") == std::string::npos)
            {
                std::cerr << "FAILED: framework assertion during " << info.test_suite_name() << "." << info.name() << "\n";
                assertionSeen = true;
            }
        }
    }

    bool assertionSeen = false;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::setenv ("HOME", KORVANE_TEST_HOME, 1);
    juce::ScopedJuceInitialiser_GUI framework;

    auto* watcher = new AssertionWatcher();
    ::testing::UnitTest::GetInstance()->listeners().Append (watcher);

    const auto result = RUN_ALL_TESTS();
    return (result != 0 || watcher->assertionSeen) ? 1 : 0;
}
