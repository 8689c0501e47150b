// Entry point of the renderer tests: the path of the built korvane-render is
// the one argument left after GoogleTest has taken its own.
#include "RenderTestSupport.h"

#include <iostream>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;

    if (argc > 1)
        korvane::test::setRendererPath (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    const auto result = RUN_ALL_TESTS();

    // A group filter that matches nothing would otherwise pass silently.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0)
    {
        std::cerr << "no test matches the filter\n";
        return 1;
    }

    return result;
}
