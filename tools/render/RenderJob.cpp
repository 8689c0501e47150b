#include "RenderJob.h"

#include "PitchPlot.h"
#include "PluginParameters.h"

#include <plugin/KorvaneProcessor.h>

#include <cmath>
#include <iostream>
#include <system_error>

namespace korvane::render
{
namespace
{
constexpr double progressThresholdSeconds = 5.0; // shorter files finish before a bar would help

/** A one-line bar on stderr, redrawn only when the percentage changes. */
class ProgressBar
{
public:
    ProgressBar (const juce::String& labelToShow, bool enabled) : label (labelToShow), active (enabled) {}

    ~ProgressBar() { finish(); }

    void update (double fraction)
    {
        if (! active)
            return;

        const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0));

        if (percent == shownPercent)
            return;

        shownPercent = percent;
        constexpr int width = 30;
        const auto filled = percent * width / 100;
        std::cerr << "\r" << label << " [" << std::string ((std::size_t) filled, '#')
                  << std::string ((std::size_t) (width - filled), ' ') << "] " << percent << "%" << std::flush;
    }

    void finish()
    {
        if (active && shownPercent >= 0)
            std::cerr << "\r" << std::string ((std::size_t) label.length() + 40, ' ') << "\r" << std::flush;

        active = false;
    }

private:
    juce::String label;
    bool active;
    int shownPercent = -1;
};

/** The input file with the format that recognised it. */
struct OpenedInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormat* format = nullptr;
};

juce::String describeFolder (const juce::File& file)
{
    return file.getParentDirectory().getFullPathName();
}

OpenedInput openInput (const juce::File& file, juce::AudioFormatManager& formats)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        auto stream = file.createInputStream();

        if (stream == nullptr)
            break;

        if (auto* reader = format->createReaderFor (stream.release(), true))
            return { std::unique_ptr<juce::AudioFormatReader> (reader), format };
    }

    return {};
}

/** Why a path cannot be read as an input, or an empty string. */
juce::String checkInputFile (const juce::File& file)
{
    if (! file.exists())
        return "does not exist";

    if (file.isDirectory())
        return "is a folder, not an audio file";

    if (! file.hasReadAccess())
        return "cannot be read (no permission)";

    if (file.getSize() == 0)
        return "is empty (0 bytes)";

    if (auto stream = file.createInputStream(); stream == nullptr || stream->getStatus().failed())
        return "cannot be opened" + (stream != nullptr ? ": " + stream->getStatus().getErrorMessage() : juce::String());

    return {};
}

juce::String formatList (const juce::StringArray& extensions)
{
    return extensions.joinIntoString ("/");
}

int defaultQualityIndex (juce::AudioFormat& format)
{
    const auto options = format.getQualityOptions();

    for (int i = 0; i < options.size(); ++i)
        if (options[i].containsIgnoreCase ("default"))
            return i;

    return 0;
}

RenderResult failure (const juce::String& label, const juce::String& message)
{
    RenderResult result;
    result.error = label + ": " + message;
    return result;
}
} // namespace

void registerRenderFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
   #if JUCE_USE_FLAC
    formats.registerFormat (new juce::FlacAudioFormat(), false);
   #endif
}

std::unique_ptr<juce::AudioFormatWriter> createMonoWriter (juce::AudioFormat& format, juce::OutputStream& stream,
                                                           double sampleRate, int bitsPerSample)
{
    struct NonOwningStream final : juce::OutputStream
    {
        explicit NonOwningStream (juce::OutputStream& s) : target (s) {}
        void flush() override { target.flush(); }
        bool setPosition (juce::int64 p) override { return target.setPosition (p); }
        juce::int64 getPosition() override { return target.getPosition(); }
        bool write (const void* data, size_t bytes) override { return target.write (data, bytes); }
        juce::OutputStream& target;
    };

    auto proxy = std::make_unique<NonOwningStream> (stream);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (proxy.get(), sampleRate, 1u, bitsPerSample, {},
                                                                             defaultQualityIndex (format)));

    if (writer != nullptr)
        proxy.release(); // now the writer's

    return writer;
}

bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write, juce::String& error)
{
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream stream (temporary.getFile());

        if (stream.failedToOpen())
        {
            error = "cannot write in " + describeFolder (target) + ": " + stream.getStatus().getErrorMessage();
            return false;
        }

        if (! write (stream))
        {
            if (error.isEmpty())
                error = "writing failed";

            return false;
        }

        stream.flush();

        if (stream.getStatus().failed())
        {
            error = "writing failed: " + stream.getStatus().getErrorMessage();
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "could not move the finished file into place";
        return false;
    }

    return true;
}

RenderResult renderFile (const RenderJob& job, const std::vector<ParameterSpec>& parameters, juce::AudioFormatManager& formats)
{
    const auto& label = job.inputLabel;

    if (const auto problem = checkInputFile (job.input); problem.isNotEmpty())
        return failure (label, problem);

    auto opened = openInput (job.input, formats);

    if (opened.reader == nullptr)
        return failure (label, "is not a WAV, AIFF or FLAC file, or it is damaged");

    auto& reader = *opened.reader;
    const auto sampleRate = reader.sampleRate;
    const auto numSamples = reader.lengthInSamples;
    const auto numChannels = (int) reader.numChannels;

    if (numChannels <= 0 || numSamples <= 0)
        return failure (label, "contains no audio samples");

    // WAV and AIFF headers announce how much audio follows; the framework
    // reads a file cut short as if the missing part were silence, which would
    // then be "corrected" and written as a complete file.
    if (dynamic_cast<juce::WavAudioFormat*> (opened.format) != nullptr || dynamic_cast<juce::AiffAudioFormat*> (opened.format) != nullptr)
    {
        const auto announcedBytes = numSamples * numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);

        if (announcedBytes > job.input.getSize())
            return failure (label, "is truncated: its header announces " + juce::String (numSamples) + " samples, but the file is too "
                                   "short to hold them (the missing part would come out as silence)");
    }

    // The plug-in clamps a host rate outside its range, but here the audio
    // really is at the file's rate: processing it as if it were 8 or 384 kHz
    // would detect every pitch wrongly and correct towards wrong notes.
    if (! std::isfinite (sampleRate) || sampleRate < lowestSampleRate || sampleRate > highestSampleRate)
        return failure (label, "has a sample rate of " + juce::String (sampleRate, 0) + " Hz, outside the 8000 to 384000 Hz "
                               "the plug-in supports; refused rather than clamped, since clamping would correct towards "
                               "wrong notes (resample the file first)");

    if (job.channel > numChannels)
        return failure (label, "--channel " + juce::String (job.channel) + " asks for a channel it does not have (it has "
                               + juce::String (numChannels) + ")");

    // The output keeps the input's format family.
    auto& format = *opened.format;
    const auto extensions = format.getFileExtensions();

    if (! extensions.contains (job.output.getFileExtension(), true))
        return failure (label, "is a " + format.getFormatName() + ", so the output is too: name " + job.outputLabel + " with "
                               + formatList (extensions));

    const auto bitsPerSample = job.writeFloat ? 32 : 24;

    // Of the three formats only WAV stores 32-bit samples as float.
    if (! format.getPossibleBitDepths().contains (bitsPerSample) || (job.writeFloat && dynamic_cast<juce::WavAudioFormat*> (&format) == nullptr))
        return failure (label, format.getFormatName() + " output cannot hold " + juce::String (bitsPerSample)
                               + "-bit " + (job.writeFloat ? "float" : "integer") + " samples; drop --float");

    if (! job.output.getParentDirectory().isDirectory())
        return failure (label, "the output folder " + describeFolder (job.output) + " does not exist");

    // The processor a host would load, driven the way a host drives it.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    if (processor == nullptr || processor->getTotalNumInputChannels() != 1 || processor->getTotalNumOutputChannels() != 1)
        return failure (label, "the plug-in did not start with one input and one output channel");

    juce::String settingsError;

    if (! applySettings (*processor, job.settings, settingsError))
        return failure (label, settingsError);

    if (processor->supportsDoublePrecisionProcessing())
        processor->setProcessingPrecision (juce::AudioProcessor::doublePrecision);

    processor->setRateAndBufferSizeDetails (sampleRate, job.blockSize);
    processor->prepareToPlay (sampleRate, job.blockSize);
    const auto latency = (juce::int64) processor->getLatencySamples();

    auto* korvaneProcessor = dynamic_cast<KorvaneProcessor*> (processor.get());
    const auto engineParams = korvaneProcessor != nullptr ? korvaneProcessor->getCurrentParameters() : EngineParams {};

    PitchAnalysis analysis;
    analysis.prepare (sampleRate, engineParams, numSamples);

    RenderResult result;
    result.sampleRate = sampleRate;
    result.durationSeconds = (double) numSamples / sampleRate;

    if (numChannels > 1 && job.channel == 0)
        result.notes.add (label + ": " + juce::String (numChannels) + " channels mixed to mono (the plug-in is mono); "
                          "--channel N takes one channel instead");

    // Audio first, through a temporary file; nothing is renamed into place
    // unless every sample was processed and written.
    juce::int64 clippedSamples = 0;
    juce::String writeError;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    const auto audioWritten = writeFileSafely (job.output, [&] (juce::OutputStream& stream)
    {
        auto writer = createMonoWriter (format, stream, sampleRate, bitsPerSample);

        if (writer == nullptr)
        {
            writeError = "could not create a " + juce::String (bitsPerSample) + "-bit " + format.getFormatName() + " writer at "
                       + juce::String (sampleRate, 0) + " Hz";
            return false;
        }

        const auto blockSize = job.blockSize;
        juce::AudioBuffer<float> inputBlock (numChannels, blockSize);
        std::vector<double> processed ((std::size_t) blockSize);
        std::vector<float> outputBlock ((std::size_t) blockSize);
        double* channelPointers[] { processed.data() };
        juce::MidiBuffer midi;
        ProgressBar progress ("rendering " + label, job.showProgress && result.durationSeconds > progressThresholdSeconds);

        // The input followed by `latency` samples of silence: the output is
        // read `latency` samples later, so output sample i belongs to input
        // sample i and the tail of the correction is flushed.
        const auto total = numSamples + latency;

        for (juce::int64 position = 0; position < total;)
        {
            const auto count = (int) std::min<juce::int64> (blockSize, total - position);
            const auto available = (int) juce::jlimit<juce::int64> (0, count, numSamples - position);

            if (available > 0 && ! reader.read (&inputBlock, 0, available, position, true, true))
            {
                writeError = "reading failed at sample " + juce::String (position);
                return false;
            }

            for (int i = 0; i < count; ++i)
            {
                double x = 0.0;

                if (i < available)
                {
                    if (job.channel > 0)
                    {
                        x = inputBlock.getSample (job.channel - 1, i);
                    }
                    else
                    {
                        for (int c = 0; c < numChannels; ++c)
                            x += inputBlock.getSample (c, i);

                        x /= numChannels;
                    }

                    analysis.addInputSample (x);
                }

                processed[(std::size_t) i] = x;
            }

            juce::AudioBuffer<double> buffer (channelPointers, 1, count);
            processor->processBlock (buffer, midi);

            int written = 0;

            for (int i = 0; i < count; ++i)
            {
                const auto outputIndex = position + i - latency;

                if (outputIndex < 0 || outputIndex >= numSamples)
                    continue;

                const auto y = processed[(std::size_t) i];
                analysis.addOutputSample (y);

                if (! job.writeFloat && std::abs (y) > 1.0)
                    ++clippedSamples;

                outputBlock[(std::size_t) written++] = (float) y;
            }

            const float* outputChannels[] { outputBlock.data() };

            if (written > 0 && ! writer->writeFromFloatArrays (outputChannels, 1, written))
            {
                writeError = "writing the output failed (disk full?)";
                return false;
            }

            position += count;
            progress.update ((double) position / (double) total);
        }

        progress.finish();
        writer.reset(); // completes the header; writeFileSafely checks the stream afterwards
        return true;
    }, writeError);

    processor->releaseResources();

    if (! audioWritten)
        return failure (label, writeError.isNotEmpty() ? writeError : juce::String ("the output could not be written"));

    const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    result.realTimeFactor = elapsedSeconds > 0.0 ? result.durationSeconds / elapsedSeconds : 0.0;
    result.summary = analysis.summarise();

    if (clippedSamples > 0)
        result.notes.add (label + ": " + juce::String (clippedSamples) + " output samples went beyond full scale and were clipped "
                          "in the 24-bit file; lower --output or use --float");

    // The plot and the report describe the file just written.
    if (job.plot != juce::File() || job.report != juce::File())
    {
        RenderDescription description;
        description.inputName = job.input.getFileName().toStdString();
        description.outputName = job.output.getFileName().toStdString();
        description.sampleRate = sampleRate;
        description.numSamples = numSamples;
        description.inputChannels = numChannels;
        description.channelUsed = job.channel;
        description.latencySamples = (int) latency;
        description.blockSize = job.blockSize;
        description.floatOutput = job.writeFloat;
        description.settingValues = readSettingValues (*processor, parameters);

        for (const auto& [id, value] : description.settingValues)
            for (const auto& spec : parameters)
                if (spec.id == id)
                    description.settings.emplace_back (id, describeSetting (spec, value));

        juce::String error;

        if (job.plot != juce::File())
        {
            const auto image = drawPitchPlot (description, analysis.getFrames(), result.summary, engineParams);

            if (! writeFileSafely (job.plot, [&image] (juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream (image, out); }, error))
                return failure (label, "the output was written, but the plot " + job.plot.getFullPathName() + " could not be: " + error);
        }

        if (job.report != juce::File())
        {
            const auto json = formatAnalysisReport (description, analysis.getFrames(), result.summary);

            if (! writeFileSafely (job.report, [&json] (juce::OutputStream& out) { return out.write (json.data(), json.size()); }, error))
                return failure (label, "the output was written, but the report " + job.report.getFullPathName() + " could not be: " + error);
        }
    }

    result.succeeded = true;
    return result;
}

} // namespace korvane::render
