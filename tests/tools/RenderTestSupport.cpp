/*
 * Helpers for tests that start the built renderer as a child process, and for the files those
 * tests exchange with it. runRenderer converts its arguments to bytes and hands them to
 * runRendererWithBytes. That function spawns the program with stdout and stderr on one pipe, reads
 * until the pipe closes or a minute passes, then reaps the child and records its exit. Unreadable
 * output bytes become '?' before the text is stored. The audio, JSON and folder helpers prepare
 * inputs and read results back, each on its own.
 */
#include "RenderTestSupport.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared so posix_spawn can pass the test process's own environment on to the renderer.
extern char** environ;

namespace korvane::test
{
namespace
{
// Each audio helper builds one of these, so no format manager is shared between calls.
struct Formats
{
    Formats() { manager.registerBasicFormats(); }
    juce::AudioFormatManager manager;
};
} // namespace

// A non-empty environment variable wins over the compiled-in path, and a relative path resolves
// against the current working directory.
juce::File rendererPath()
{
    const auto* chosen = std::getenv ("KORVANE_RENDERER");
    return juce::File::getCurrentWorkingDirectory().getChildFile (chosen != nullptr && *chosen != 0 ? chosen : KORVANE_RENDERER);
}

namespace
{
/** Length of the well-formed UTF-8 sequence at index i, or 0 where there is none. */
std::size_t utf8SequenceAt (const std::string& text, std::size_t i)
{
    // Reads past the end give 0, which no second or continuation byte accepts, so a sequence cut
    // off at the end fails: a lone trailing 0xC3 gives length 2, then byte 0 is below 0x80, so the
    // result is 0.
    const auto byte = [&] (std::size_t k) { return k < text.size() ? (unsigned) (unsigned char) text[k] : 0u; };
    const auto lead = byte (i);

    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned lowest = 0x80, highest = 0xBF; // the second byte's range, narrower where over-long forms or surrogates start

    // Lead bytes 0xC0 and 0xC1 and everything from 0xF5 up fall to the final else: they could only
    // start over-long forms or values above U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)       length = 2;
    else if (lead == 0xE0)                  { length = 3; lowest = 0xA0; }
    else if (lead == 0xED)                  { length = 3; highest = 0x9F; }
    else if (lead >= 0xE1 && lead <= 0xEF)  length = 3;
    else if (lead == 0xF0)                  { length = 4; lowest = 0x90; }
    else if (lead >= 0xF1 && lead <= 0xF3)  length = 4;
    else if (lead == 0xF4)                  { length = 4; highest = 0x8F; }
    else                                    return 0;

    // E0 80 80 (an over-long U+0000) fails here because 0x80 is below 0xA0, ED A0 80 (a surrogate)
    // fails because 0xA0 is above 0x9F, and F4 90 fails as above U+10FFFF.
    if (byte (i + 1) < lowest || byte (i + 1) > highest)
        return 0;

    // The remaining bytes only have to be continuation bytes of the form 10xxxxxx.
    for (std::size_t k = 2; k < length; ++k)
        if ((byte (i + k) & 0xC0) != 0x80)
            return 0;

    return length;
}

/** The output as text the framework's strings can hold: bytes that are not UTF-8 become '?'. */
juce::String textOf (const std::string& bytes)
{
    std::string clean;

    // Each rejected byte becomes one '?' and scanning resumes at the very next byte, so "a\xFFb"
    // reads "a?b" and C3 28 reads "?(".
    for (std::size_t i = 0; i < bytes.size();)
    {
        if (const auto length = utf8SequenceAt (bytes, i); length > 0)
        {
            clean.append (bytes, i, length);
            i += length;
        }
        else
        {
            clean += '?';
            ++i;
        }
    }

    // clean now holds only well-formed sequences, so the conversion gets valid UTF-8.
    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}
} // namespace

// An empty string counts as well-formed.
bool isWellFormedUtf8 (const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto length = utf8SequenceAt (bytes, i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

RunResult runRendererWithBytes (const std::vector<std::string>& arguments)
{
    RunResult result;
    const auto program = rendererPath().getFullPathName().toStdString();

    // Without this check, a missing program would surface only as a spawn error.
    if (! rendererPath().existsAsFile())
    {
        ADD_FAILURE() << "cannot start " << program << " (no such program)";
        return result;
    }

    std::vector<std::string> commandLine { program };
    commandLine.insert (commandLine.end(), arguments.begin(), arguments.end());
    // These pointers point into commandLine's strings, so commandLine must stay alive and
    // unchanged until the spawn.
    std::vector<char*> argv;

    for (auto& argument : commandLine)
        argv.push_back (argument.data());

    // posix_spawn needs the argument list to end with a null pointer.
    argv.push_back (nullptr);

    // stdout and stderr into one pipe, as a user sees them in a terminal.
    int ends[2] {};

    if (::pipe (ends) != 0)
    {
        ADD_FAILURE() << "no pipe: " << std::strerror (errno);
        return result;
    }

    // In the child, both output descriptors become the pipe's write end, and the original pipe
    // descriptors are closed, so only descriptors 1 and 2 keep the pipe open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose (&actions, ends[0]);
    posix_spawn_file_actions_addclose (&actions, ends[1]);

    pid_t child = 0;
    // posix_spawn does not search PATH, so the full path is needed; it returns an error number
    // instead of setting errno.
    const auto spawned = ::posix_spawn (&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed next; while it stays open, read never returns 0 and the
    // loop would run to the deadline.
    posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);

    // On failure the result keeps exit code -1 and empty output.
    if (spawned != 0)
    {
        ::close (ends[0]);
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror (spawned);
        return result;
    }

    // Read until the renderer closes its end, for at most a minute.
    std::string output;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    auto timedOut = false;

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline)
        {
            timedOut = true;
            break;
        }

        pollfd watched { ends[0], POLLIN, 0 };

        // A poll that times out, is interrupted or fails goes round again, and the deadline check
        // then ends the loop.
        if (::poll (&watched, 1, (int) (deadline - now)) <= 0)
            continue;

        char buffer[4096];
        const auto count = ::read (ends[0], buffer, sizeof (buffer));

        // Zero means every holder of the write end has closed it; an interrupted read retries, and
        // any other error stops reading.
        if (count > 0)
            output.append (buffer, (std::size_t) count);
        else if (count == 0 || errno != EINTR)
            break;
    }

    ::close (ends[0]);

    // The child is killed only on timeout; SIGKILL cannot be caught, so the wait below returns.
    if (timedOut)
        ::kill (child, SIGKILL);

    int status = 0;
    // Retried on EINTR; reaping the child here leaves no zombie behind, timed out or not.
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    // Converted even on timeout, so the caller can still show what was printed.
    result.output = textOf (output);

    if (timedOut)
    {
        ADD_FAILURE() << "korvane-render did not finish";
        return result;
    }

    if (WIFSIGNALED (status))
    {
        // Follows the shell's convention, so a crash with SIGSEGV (11) reports 139, never 0. After
        // a timeout the exit code stays -1.
        result.exitCode = 128 + WTERMSIG (status);
        ADD_FAILURE() << "korvane-render was killed by signal " << WTERMSIG (status) << ":\n" << result.output;
        return result;
    }

    result.exitCode = WEXITSTATUS (status);
    // The renderer's own framework assertions fail the test even when it exits with 0.
    EXPECT_FALSE (result.output.contains ("JUCE Assertion failure")) << result.output;
    return result;
}

RunResult runRenderer (const juce::StringArray& arguments)
{
    std::vector<std::string> bytes;

    // Each argument goes through toStdString, which gives its UTF-8 bytes.
    for (const auto& argument : arguments)
        bytes.push_back (argument.toStdString());

    return runRendererWithBytes (bytes);
}

TemporaryFolder::TemporaryFolder()
    // A random name: ctest runs several of these processes at once.
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("korvane-render-test-" + juce::Uuid().toDashedString()))
{
    root.createDirectory();
}

// Deletes everything the test left under the folder.
TemporaryFolder::~TemporaryFolder() { root.deleteRecursively(); }

std::map<juce::String, std::string> TemporaryFolder::snapshot() const
{
    // Contents as plain bytes: the framework's MemoryBlock copies and compares
    // an empty block through null pointers, which the sanitizer build rejects.
    std::map<juce::String, std::string> files;

    // Directories are listed too, with empty content, so an added empty folder also shows up as a
    // change.
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        std::string content;

        if (entry.getFile().existsAsFile())
        {
            juce::MemoryBlock data;
            entry.getFile().loadFileAsData (data);

            if (data.getSize() > 0)
                content.assign (static_cast<const char*> (data.getData()), data.getSize());
        }

        files[entry.getFile().getRelativePathFrom (root)] = std::move (content);
    }

    return files;
}

std::optional<nlohmann::json> parseJsonStrictly (const juce::File& file, std::string& error)
{
    // Opened in binary mode so the parser sees the bytes unchanged.
    std::ifstream stream (file.getFullPathName().toStdString(), std::ios::binary);

    if (! stream)
    {
        error = "cannot open " + file.getFullPathName().toStdString();
        return std::nullopt;
    }

    try
    {
        // By default the parser also rejects anything left after the value, and every error it
        // reports derives from the exception caught below.
        return nlohmann::json::parse (stream);
    }
    catch (const nlohmann::json::exception& e)
    {
        error = e.what();
        return std::nullopt;
    }
}

std::optional<AudioData> readAudio (const juce::File& file)
{
    Formats formats;
    // Null when no registered format recognises the file.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.manager.createReaderFor (file));

    if (reader == nullptr)
        return std::nullopt;

    AudioData data;
    data.sampleRate = reader->sampleRate;
    data.bitsPerSample = (int) reader->bitsPerSample;
    data.usesFloat = reader->usesFloatingPointData;
    data.formatName = reader->getFormatName();

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The buffer holds the whole file, and reading into float samples converts integer formats as
    // they are read.
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

    // Copied into vectors, so the result owns its samples after the reader and buffer are gone.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        data.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    return data;
}

bool writeAudio (const juce::File& file, const Channels& channels, double sampleRate, int bitsPerSample)
{
    Formats formats;
    auto* format = formats.manager.findFormatForFileExtension (file.getFileExtension());

    if (format == nullptr)
        return false;

    // The framework's file stream appends to an existing file, so the old file is removed first to
    // replace it.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned) channels.size(),
                                                                              bitsPerSample, {}, 0));

    if (writer == nullptr)
        return false;

    // Once the writer has been created it owns the stream; if creation fails, the unique_ptr still
    // owns it and deletes it.
    stream.release(); // the writer's now
    std::vector<const float*> pointers;

    for (const auto& channel : channels)
        pointers.push_back (channel.data());

    // The length comes from the first channel, so every channel must hold at least that many
    // samples; the writer finishes the file when it is destroyed on return.
    return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), channels.empty() ? 0 : (int) channels.front().size());
}

bool writeWavInt32 (const juce::File& file, const std::vector<float>& samples, double sampleRate)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (juce::uint32) (samples.size() * 4);

    out.write ("RIFF", 4);
    // The RIFF size is the file size minus 8: 100 samples give 400 data bytes, a size of 436 and a
    // 444-byte file.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);                              // integer PCM
    out.writeShort (1);                              // mono
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) sampleRate * 4);             // bytes per second
    out.writeShort (4);                              // bytes per frame
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    for (auto s : samples)
        out.writeInt ((int) std::lround (juce::jlimit (-1.0, 1.0 - 1.0 / 2147483648.0, (double) s) * 2147483648.0));

    return file.replaceWithData (out.getData(), out.getDataSize());
}

// The fade length is 0.005 seconds converted to samples at the same rate.
std::vector<float> fadedSine (double hz, double sampleRate, double seconds, double amplitude)
{
    return fadedIn (sine<float> (hz, sampleRate, samplesIn (seconds, sampleRate), amplitude), samplesIn (0.005, sampleRate));
}

// first is taken by value, so a caller can move into it and avoid a copy.
std::vector<float> concatenate (std::vector<float> first, const std::vector<float>& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

std::size_t countDifferences (const std::vector<float>& a, const std::vector<float>& b, float tolerance)
{
    // Lengths 3 and 5 give 5.
    if (a.size() != b.size())
        return std::max (a.size(), b.size());

    std::size_t count = 0;

    for (std::size_t i = 0; i < a.size(); ++i)
        if (! (std::abs (a[i] - b[i]) <= tolerance))
            ++count;

    return count;
}

} // namespace korvane::test
