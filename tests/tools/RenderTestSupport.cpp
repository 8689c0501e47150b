#include "RenderTestSupport.h"

#include <cmath>
#include <fstream>

namespace korvane::test
{
namespace
{
juce::File& storedRendererPath()
{
    static juce::File path;
    return path;
}

struct Formats
{
    Formats() { manager.registerBasicFormats(); }
    juce::AudioFormatManager manager;
};
} // namespace

void setRendererPath (const juce::File& program) { storedRendererPath() = program; }
const juce::File& rendererPath() { return storedRendererPath(); }

RunResult runRenderer (const juce::StringArray& arguments)
{
    RunResult result;
    juce::ChildProcess process;
    juce::StringArray commandLine { rendererPath().getFullPathName() };
    commandLine.addArray (arguments);

    if (! rendererPath().existsAsFile() || ! process.start (commandLine))
    {
        ADD_FAILURE() << "cannot start " << rendererPath().getFullPathName() << " (pass the program's path as the argument)";
        return result;
    }

    result.output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (60000))
    {
        process.kill();
        ADD_FAILURE() << "korvane-render did not finish";
        return result;
    }

    result.exitCode = (int) process.getExitCode();
    EXPECT_FALSE (result.output.contains ("JUCE Assertion failure")) << result.output;
    return result;
}

TemporaryFolder::TemporaryFolder()
    // A random name: ctest runs several of these processes at once.
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("korvane-render-test-" + juce::Uuid().toDashedString()))
{
    root.createDirectory();
}

TemporaryFolder::~TemporaryFolder() { root.deleteRecursively(); }

std::map<juce::String, std::string> TemporaryFolder::snapshot() const
{
    // Contents as plain bytes: the framework's MemoryBlock copies and compares
    // an empty block through null pointers, which the sanitizer build rejects.
    std::map<juce::String, std::string> files;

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
    std::ifstream stream (file.getFullPathName().toStdString(), std::ios::binary);

    if (! stream)
    {
        error = "cannot open " + file.getFullPathName().toStdString();
        return std::nullopt;
    }

    try
    {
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
    std::unique_ptr<juce::AudioFormatReader> reader (formats.manager.createReaderFor (file));

    if (reader == nullptr)
        return std::nullopt;

    AudioData data;
    data.sampleRate = reader->sampleRate;
    data.bitsPerSample = (int) reader->bitsPerSample;
    data.usesFloat = reader->usesFloatingPointData;
    data.formatName = reader->getFormatName();

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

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

    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned) channels.size(),
                                                                              bitsPerSample, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer's now
    std::vector<const float*> pointers;

    for (const auto& channel : channels)
        pointers.push_back (channel.data());

    return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), channels.empty() ? 0 : (int) channels.front().size());
}

bool writeWavInt32 (const juce::File& file, const std::vector<float>& samples, double sampleRate)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (juce::uint32) (samples.size() * 4);

    out.write ("RIFF", 4);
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

std::vector<float> fadedSine (double hz, double sampleRate, double seconds, double amplitude)
{
    return fadedIn (sine<float> (hz, sampleRate, samplesIn (seconds, sampleRate), amplitude), samplesIn (0.005, sampleRate));
}

std::vector<float> concatenate (std::vector<float> first, const std::vector<float>& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

std::size_t countDifferences (const std::vector<float>& a, const std::vector<float>& b, float tolerance)
{
    if (a.size() != b.size())
        return std::max (a.size(), b.size());

    std::size_t count = 0;

    for (std::size_t i = 0; i < a.size(); ++i)
        if (! (std::abs (a[i] - b[i]) <= tolerance))
            ++count;

    return count;
}

} // namespace korvane::test
