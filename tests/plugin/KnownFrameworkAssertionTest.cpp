// The test programs accept a few framework assertions as known framework
// behaviour, told by what the framework's source asserts on the line it names,
// so they keep being accepted when an update moves them and stop being
// accepted when the line asserts something else.
#include <tests/support/KnownFrameworkAssertions.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace korvane::test
{
namespace
{
/** The line number of the first line holding text at or after the line holding after, or 0. */
std::size_t findLine (const std::string& fileName, const std::string& after, const std::string& text)
{
    for (std::filesystem::recursive_directory_iterator it (KORVANE_JUCE_MODULES_DIR), end; it != end; ++it)
    {
        if (it->path().filename() != fileName)
            continue;

        std::ifstream source (it->path());
        std::size_t number = 0;
        auto pastAfter = after.empty();

        for (std::string line; std::getline (source, line);)
        {
            ++number;
            pastAfter = pastAfter || line.find (after) != std::string::npos;

            if (pastAfter && line.find (text) != std::string::npos)
                return number;
        }
    }

    return 0;
}

std::string logLine (const std::string& file, std::size_t line)
{
    return "JUCE Assertion failure in " + file + ":" + std::to_string (line);
}

TEST (KnownFrameworkAssertions, AreToldByTheAssertionOnTheLineTheFrameworkNames)
{
    const KnownFrameworkAssertion restart { "juce_VST3PluginFormat.cpp", "JUCE_ASSERT_MESSAGE_THREAD", "VST3HostContext::restartComponent" };
    const KnownFrameworkAssertion elementName { "juce_XmlElement.cpp", "jassert (isValidXmlName (tagName));",
                                                "XmlElement::XmlElement (String::CharPointerType" };

    // Where the assertions are in the framework installed here, found from the sources, not written down.
    const auto restartLine = findLine (restart.file, restart.function, restart.condition);
    const auto elementLine = findLine (elementName.file, elementName.function, elementName.condition);
    const auto otherMessageThreadCheck = findLine (restart.file, "", restart.condition); // the same macro in another function
    const auto otherNameCheck = findLine (elementName.file, "", elementName.condition);   // the same condition in another constructor
    ASSERT_GT (restartLine, 0u);
    ASSERT_GT (elementLine, 0u);
    ASSERT_NE (otherMessageThreadCheck, restartLine);
    ASSERT_NE (otherNameCheck, elementLine);

    const struct { const char* label; std::string line; bool known; } cases[] {
        { "the restart request's thread check", logLine (restart.file, restartLine), true },
        { "the element name check", logLine (elementName.file, elementLine), true },
        { "with the path the framework may give", "JUCE Assertion failure in /build/modules/juce_core/" + elementName.file + ":" + std::to_string (elementLine), true },
        { "the same macro in another function", logLine (restart.file, otherMessageThreadCheck), false },
        { "the same condition in another constructor", logLine (elementName.file, otherNameCheck), false },
        { "a line that asserts nothing", logLine (restart.file, 1), false },
        { "a line beyond the file", logLine (restart.file, 10000000), false },
        { "another file at the same line", logLine ("juce_String.cpp", restartLine), false },
        { "no line number", "JUCE Assertion failure in " + restart.file, false },
        { "not an assertion", "juce_VST3PluginFormat.cpp:" + std::to_string (restartLine), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isKnownFrameworkAssertion (c.line, { restart, elementName }), c.known) << c.label << ": " << c.line;
}
} // namespace
} // namespace korvane::test
