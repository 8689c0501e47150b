// Runs the fuzz target over the files named on the command line (or every
// file in a named folder), so the seed corpus and any input that once failed
// are checked by the regular test run without libFuzzer.
//
// This build does not route framework assertions through the fuzz target's
// logger, so each input's stderr is captured and any assertion other than
// the parser's own input checks fails the run.

#include <JuceHeader.h>

#include <cstdint>
#include <cstdio>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
bool isParserInputCheck (const juce::String& assertionMessage);

namespace
{
/** Runs one input with stderr sent to a file; returns what was written. */
juce::String runCapturingStderr (const juce::MemoryBlock& bytes, const juce::File& capture)
{
    std::fflush (stderr);
    const auto saved = ::dup (STDERR_FILENO);

    if (auto* file = std::fopen (capture.getFullPathName().toRawUTF8(), "w"))
    {
        ::dup2 (::fileno (file), STDERR_FILENO);
        LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        std::fclose (file);
    }

    ::close (saved);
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

            const auto output = runCapturingStderr (bytes, capture);
            ++inputs;

            for (const auto& line : juce::StringArray::fromLines (output))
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
