#pragma once

// Framework assertions a test program accepts as known framework behaviour,
// told by what they are rather than by where: the framework logs only
// "JUCE Assertion failure in FILE:LINE", so the line it names is looked up in
// the framework's own sources (KORVANE_JUCE_MODULES_DIR) and must hold the
// assertion's condition, within the function it belongs to. A framework
// update that moves the line keeps it accepted; one that changes what is
// asserted there, or sources that cannot be read, make it fail again.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#ifndef KORVANE_JUCE_MODULES_DIR
 #error "the build gives the framework's module folder (KORVANE_JUCE_MODULES_DIR)"
#endif

namespace korvane::test
{
struct KnownFrameworkAssertion
{
    std::string file;      // the framework source file, as the log names it
    std::string condition; // text on the asserting line: its condition, or the assertion macro
    std::string function;  // text on a line at most 40 above it (the function's name); empty if the condition says enough
};

namespace detail
{
    /** The framework source's lines (first is line 1), read once; empty if it cannot be found. */
    inline const std::vector<std::string>& frameworkSourceLines (const std::string& fileName)
    {
        static std::map<std::string, std::vector<std::string>> cache;

        if (const auto found = cache.find (fileName); found != cache.end())
            return found->second;

        auto& lines = cache[fileName];
        std::error_code error;

        for (std::filesystem::recursive_directory_iterator it (KORVANE_JUCE_MODULES_DIR, error), end; ! error && it != end; it.increment (error))
        {
            if (it->path().filename() == fileName)
            {
                std::ifstream source (it->path());

                for (std::string line; std::getline (source, line);)
                    lines.push_back (line);

                break;
            }
        }

        return lines;
    }
} // namespace detail

/** Whether a line of the framework's log is the report of one of the known assertions. */
inline bool isKnownFrameworkAssertion (const std::string& logLine, const std::vector<KnownFrameworkAssertion>& known)
{
    static const std::string prefix = "JUCE Assertion failure in ";
    const auto start = logLine.find (prefix);
    const auto colon = logLine.rfind (':');

    if (start == std::string::npos || colon == std::string::npos || colon < start + prefix.size())
        return false;

    auto file = logLine.substr (start + prefix.size(), colon - start - prefix.size());
    file = file.substr (file.find_last_of ("/\\") == std::string::npos ? 0 : file.find_last_of ("/\\") + 1);

    std::size_t lineNumber = 0;

    for (auto i = colon + 1; i < logLine.size() && logLine[i] >= '0' && logLine[i] <= '9'; ++i)
        lineNumber = lineNumber * 10 + (std::size_t) (logLine[i] - '0');

    for (const auto& assertion : known)
    {
        if (assertion.file != file)
            continue;

        const auto& lines = detail::frameworkSourceLines (file);

        if (lineNumber == 0 || lineNumber > lines.size() || lines[lineNumber - 1].find (assertion.condition) == std::string::npos)
            continue;

        if (assertion.function.empty())
            return true;

        for (auto n = lineNumber; n > 0 && n + 40 > lineNumber; --n)
            if (lines[n - 1].find (assertion.function) != std::string::npos)
                return true;
    }

    return false;
}
} // namespace korvane::test
