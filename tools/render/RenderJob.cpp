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

namespace
{
/** Why this input cannot be rendered into this output, or an empty string. */
juce::String checkInputAgainstJob (const RenderJob& job, const OpenedInput& opened)
{
    const auto& reader = *opened.reader;
    const auto& format = *opened.format;
    const auto numSamples = reader.lengthInSamples;
    const auto numChannels = (int) reader.numChannels;

    if (numChannels <= 0 || numSamples <= 0)
        return "contains no audio samples";

    // WAV and AIFF headers announce how much audio follows; the framework
    // reads a file cut short as if the missing part were silence, which would
    // then be "corrected" and written as a complete file.
    if (dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr)
    {
        const auto announcedBytes = numSamples * numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);

        if (announcedBytes > job.input.getSize())
            return "is truncated: its header announces " + juce::String (numSamples) + " samples, but the file is too "
                   "short to hold them (the missing part would come out as silence)";
    }

    // The plug-in clamps a host rate outside its range, but here the audio
    // really is at the file's rate: processing it as if it were 8 or 384 kHz
    // would detect every pitch wrongly and correct towards wrong notes.
    if (! std::isfinite (reader.sampleRate) || reader.sampleRate < lowestSampleRate || reader.sampleRate > highestSampleRate)
        return "has a sample rate of " + juce::String (reader.sampleRate, 0) + " Hz, outside the 8000 to 384000 Hz "
               "the plug-in supports; refused rather than clamped, since clamping would correct towards "
               "wrong notes (resample the file first)";

    if (job.channel > numChannels)
        return "--channel " + juce::String (job.channel) + " asks for a channel it does not have (it has " + juce::String (numChannels) + ")";

    // The output keeps the input's format family; of the three only WAV stores float.
    const auto extensions = format.getFileExtensions();

    if (! extensions.contains (job.output.getFileExtension(), true))
        return "is a " + format.getFormatName() + ", so the output is too: name " + job.outputLabel + " with " + formatList (extensions);

    if (job.writeFloat && dynamic_cast<const juce::WavAudioFormat*> (&format) == nullptr)
        return format.getFormatName() + " output cannot hold 32-bit float samples; drop --float";

    if (! job.output.getParentDirectory().isDirectory())
        return "the output folder " + describeFolder (job.output) + " does not exist";

    return {};
}

/** The processor a host would load, set up the way a host sets it up. */
std::unique_ptr<juce::AudioProcessor> startProcessor (const RenderJob& job, double sampleRate, juce::String& error)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    if (processor == nullptr || processor->getTotalNumInputChannels() != 1 || processor->getTotalNumOutputChannels() != 1)
    {
        error = "the plug-in did not start with one input and one output channel";
        return {};
    }

    if (! applySettings (*processor, job.settings, error))
        return {};

    if (processor->supportsDoublePrecisionProcessing())
        processor->setProcessingPrecision (juce::AudioProcessor::doublePrecision);

    processor->setRateAndBufferSizeDetails (sampleRate, job.blockSize);
    processor->prepareToPlay (sampleRate, job.blockSize);
    return processor;
}

/** Everything the streaming loop reads and updates. */
struct Stream
{
    const RenderJob& job;
    juce::AudioFormatReader& reader;
    juce::AudioProcessor& processor;
    PitchAnalysis& analysis;
    juce::int64 latency = 0;
    juce::int64 clippedSamples = 0;
    juce::String error;
};

/** The input, block by block at the host block size, through the processor
    into the writer. The input is followed by `latency` samples of silence and
    the output is taken `latency` samples later, so output sample i belongs to
    input sample i and the tail of the correction is flushed. */
bool streamThroughProcessor (Stream& s, juce::AudioFormatWriter& writer, ProgressBar& progress)
{
    const auto blockSize = s.job.blockSize;
    const auto numSamples = s.reader.lengthInSamples;
    const auto numChannels = (int) s.reader.numChannels;
    const auto total = numSamples + s.latency;

    juce::AudioBuffer<float> inputBlock (numChannels, blockSize);
    std::vector<double> processed ((std::size_t) blockSize);
    std::vector<float> outputBlock ((std::size_t) blockSize);
    double* processedChannels[] { processed.data() };
    const float* outputChannels[] { outputBlock.data() };
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < total;)
    {
        const auto count = (int) std::min<juce::int64> (blockSize, total - position);
        const auto available = (int) juce::jlimit<juce::int64> (0, count, numSamples - position);

        if (available > 0 && ! s.reader.read (&inputBlock, 0, available, position, true, true))
        {
            s.error = "reading failed at sample " + juce::String (position);
            return false;
        }

        // Mono: the chosen channel, or the mean of all of them.
        for (int i = 0; i < count; ++i)
        {
            double x = 0.0;

            if (i < available)
            {
                if (s.job.channel > 0)
                {
                    x = inputBlock.getSample (s.job.channel - 1, i);
                }
                else
                {
                    for (int c = 0; c < numChannels; ++c)
                        x += inputBlock.getSample (c, i);

                    x /= numChannels;
                }

                s.analysis.addInputSample (x);
            }

            processed[(std::size_t) i] = x;
        }

        juce::AudioBuffer<double> buffer (processedChannels, 1, count);
        s.processor.processBlock (buffer, midi);

        int written = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto outputIndex = position + i - s.latency;

            if (outputIndex < 0 || outputIndex >= numSamples)
                continue;

            const auto y = processed[(std::size_t) i];
            s.analysis.addOutputSample (y);

            if (! s.job.writeFloat && std::abs (y) > 1.0)
                ++s.clippedSamples;

            outputBlock[(std::size_t) written++] = (float) y;
        }

        if (written > 0 && ! writer.writeFromFloatArrays (outputChannels, 1, written))
        {
            s.error = "writing the output failed (disk full?)";
            return false;
        }

        position += count;
        progress.update ((double) position / (double) total);
    }

    return true;
}

RenderDescription describeRender (const RenderJob& job, const juce::AudioFormatReader& reader, juce::int64 latency,
                                  juce::AudioProcessor& processor, const std::vector<ParameterOption>& parameters)
{
    RenderDescription description;
    description.inputName = job.input.getFileName().toStdString();
    description.outputName = job.output.getFileName().toStdString();
    description.sampleRate = reader.sampleRate;
    description.numSamples = reader.lengthInSamples;
    description.inputChannels = (int) reader.numChannels;
    description.channelUsed = job.channel;
    description.latencySamples = (int) latency;
    description.blockSize = job.blockSize;
    description.floatOutput = job.writeFloat;
    description.settingValues = readSettingValues (processor, parameters);

    for (const auto& [id, value] : description.settingValues)
        for (const auto& definition : parameters)
            if (definition.id == id)
                description.settings.emplace_back (id, describeSetting (definition, value));

    return description;
}
} // namespace

RenderResult renderFile (const RenderJob& job, const std::vector<ParameterOption>& parameters, juce::AudioFormatManager& formats)
{
    const auto& label = job.inputLabel;

    if (const auto problem = checkInputFile (job.input); problem.isNotEmpty())
        return failure (label, problem);

    auto opened = openInput (job.input, formats);

    if (opened.reader == nullptr)
        return failure (label, "is not a WAV, AIFF or FLAC file, or it is damaged");

    if (const auto problem = checkInputAgainstJob (job, opened); problem.isNotEmpty())
        return failure (label, problem);

    auto& reader = *opened.reader;
    auto& format = *opened.format;
    const auto sampleRate = reader.sampleRate;
    const auto bitsPerSample = job.writeFloat ? 32 : 24;

    juce::String error;
    const auto processor = startProcessor (job, sampleRate, error);

    if (processor == nullptr)
        return failure (label, error);

    // The engine's frames depend only on its input and parameters, so an
    // engine with the processor's parameters sees exactly what the plug-in's own did.
    const auto* korvaneProcessor = dynamic_cast<const KorvaneProcessor*> (processor.get());
    const auto engineParams = korvaneProcessor != nullptr ? korvaneProcessor->getCurrentParameters() : EngineParams {};

    PitchAnalysis analysis;
    analysis.prepare (sampleRate, engineParams, reader.lengthInSamples);

    RenderResult result;
    result.sampleRate = sampleRate;
    result.durationSeconds = (double) reader.lengthInSamples / sampleRate;

    if (reader.numChannels > 1 && job.channel == 0)
        result.notes.add (label + ": " + juce::String (reader.numChannels) + " channels mixed to mono (the plug-in is mono); "
                          "--channel N takes one channel instead");

    // Audio first, through a temporary file: nothing is renamed into place
    // unless every sample was processed and written.
    Stream stream { job, reader, *processor, analysis, processor->getLatencySamples(), 0, {} };
    const auto started = juce::Time::getMillisecondCounterHiRes();

    const auto audioWritten = writeFileSafely (job.output, [&] (juce::OutputStream& out)
    {
        auto writer = createMonoWriter (format, out, sampleRate, bitsPerSample);

        if (writer == nullptr)
        {
            stream.error = "could not create a " + juce::String (bitsPerSample) + "-bit " + format.getFormatName() + " writer at "
                         + juce::String (sampleRate, 0) + " Hz";
            return false;
        }

        ProgressBar progress ("rendering " + label, job.showProgress && result.durationSeconds > progressThresholdSeconds);
        return streamThroughProcessor (stream, *writer, progress); // the writer completes the header when it goes
    }, error);

    processor->releaseResources();

    if (! audioWritten)
        return failure (label, stream.error.isNotEmpty() ? stream.error : error);

    const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    result.realTimeFactor = elapsedSeconds > 0.0 ? result.durationSeconds / elapsedSeconds : 0.0;
    result.summary = analysis.summarise();

    if (stream.clippedSamples > 0)
        result.notes.add (label + ": " + juce::String (stream.clippedSamples) + " output samples went beyond full scale and were "
                          "clipped in the 24-bit file; lower --output or use --float");

    // The plot and the report describe the file just written.
    if (job.plot != juce::File() || job.report != juce::File())
    {
        const auto description = describeRender (job, reader, stream.latency, *processor, parameters);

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
