// Runs the fuzz target over the files named on the command line (or every
// file in a named folder), so the seed corpus and any input that once failed
// are checked by the regular test run without libFuzzer.
//
// This build does not route framework assertions through the fuzz target's
// logger, so each input's stderr is captured and any assertion other than
// the parser's own input checks fails the run.

#include <JuceHeader.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
bool isParserInputCheck (const juce::String& assertionMessage);

namespace
{
/** Runs one input with stderr sent to a file; returns what was written, or
    nothing when stderr could not be captured (the input did not run then). */
std::optional<juce::String> runCapturingStderr (const juce::MemoryBlock& bytes, const juce::File& capture)
{
    std::fflush (stderr);
    auto* file = std::fopen (capture.getFullPathName().toRawUTF8(), "w");

    if (file == nullptr)
    {
        std::fprintf (stderr, "cannot capture stderr in %s: %s\n", capture.getFullPathName().toRawUTF8(), std::strerror (errno));
        return std::nullopt;
    }

    const auto saved = ::dup (STDERR_FILENO);

    if (saved < 0 || ::dup2 (::fileno (file), STDERR_FILENO) < 0)
    {
        std::fprintf (stderr, "cannot redirect stderr: %s\n", std::strerror (errno));
        std::fclose (file);

        if (saved >= 0)
            ::close (saved);

        return std::nullopt;
    }

    LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
    std::fflush (stderr);
    ::dup2 (saved, STDERR_FILENO);
    ::close (saved);
    std::fclose (file);
    return capture.loadFileAsString();
}
} // namespace

int main (int argc, char** argv)
{
    const auto capture = juce::File::createTempFile ("stderr");
    int inputs = 0, failures = 0;

    for (int i = 1; i < argc; ++i)
    {
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);
        auto files = path.isDirectory() ? path.findChildFiles (juce::File::findFiles, false) : juce::Array<juce::File> { path };
        files.sort();

        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;

            if (! file.loadFileAsData (bytes))
            {
                std::fprintf (stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }

            // An input whose checks could not be watched has not been replayed.
            const auto output = runCapturingStderr (bytes, capture);

            if (! output)
            {
                std::fprintf (stderr, "%s: not replayed; stopping after %d inputs\n", file.getFileName().toRawUTF8(), inputs);
                capture.deleteFile();
                return 1;
            }

            ++inputs;

            for (const auto& line : juce::StringArray::fromLines (*output))
            {
                if (line.startsWith ("JUCE Assertion failure") && ! isParserInputCheck (line.trim()))
                {
                    std::fprintf (stderr, "%s: %s\n", file.getFileName().toRawUTF8(), line.toRawUTF8());
                    ++failures;
                }
            }
        }
    }

    capture.deleteFile();
    std::printf ("%d inputs replayed, %d with framework assertions\n", inputs, failures);
    return (inputs > 0 && failures == 0) ? 0 : 1;
}
