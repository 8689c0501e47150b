#include "RenderJob.h"

#include "JobFiles.h"
#include "PluginParameters.h"
#include "RenderOutput.h"

#include <plugin/KorvaneProcessor.h>
#include <plugin/Parameters.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

namespace korvane::render
{
namespace
{
constexpr double progressThresholdSeconds = 5.0; // shorter files finish before a bar would help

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

namespace
{
/** For WAV and AIFF, how many whole sample frames really follow the header:
    the framework's memory-mapped reader knows where the audio starts and maps
    no more of it than the file holds. Empty for the other formats. */
std::optional<juce::int64> completeSamples (const juce::File& file, juce::AudioFormat& format)
{
    if (dynamic_cast<juce::WavAudioFormat*> (&format) == nullptr && dynamic_cast<juce::AiffAudioFormat*> (&format) == nullptr)
        return std::nullopt;

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));

    if (mapped == nullptr)
        return std::nullopt; // a layout the mapped reader does not take; the stream reader checked it

    if (! mapped->mapEntireFile())
        return 0; // not one byte of audio after the header

    return mapped->getMappedSection().getEnd();
}

/** Why this input cannot be rendered into this output, or an empty string. */
juce::String checkInputAgainstJob (const RenderJob& job, const OpenedInput& opened)
{
    const auto& reader = *opened.reader;
    auto& format = *opened.format;
    const auto numSamples = reader.lengthInSamples;
    const auto numChannels = (int) reader.numChannels;

    // No samples is a valid, empty recording (rendered as such); no channels is not.
    if (numChannels <= 0)
        return "contains no audio channels";

    // WAV and AIFF headers announce how much audio follows; the framework
    // reads a file cut short as if the missing part were silence, which would
    // then be "corrected" and written as a complete file.
    if (const auto complete = completeSamples (job.input, format); complete && *complete < numSamples)
        return "is truncated: its header announces " + juce::String (numSamples) + " samples, but only "
               + juce::String (*complete) + " follow it (the missing part would come out as silence)";

    // The plug-in clamps a host rate outside its range, but here the audio
    // really is at the file's rate: processing it as if it were 8 or 384 kHz
    // would detect every pitch wrongly and correct towards wrong notes.
    if (! isSupportedSampleRate (reader.sampleRate))
        return "has a sample rate of " + juce::String (reader.sampleRate, 0) + " Hz, outside the " + juce::String (lowestSampleRate, 0)
               + " to " + juce::String (highestSampleRate, 0) + " Hz "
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
    // The processor of the product the render is for, made as its plug-in makes it.
    std::unique_ptr<juce::AudioProcessor> processor (job.live ? new KorvaneProcessor (korvaneLiveProduct) : createPluginFilter());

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

/** The input as the plug-in takes it: the chosen channel, or the mean of all. */
class MonoSource
{
public:
    MonoSource (juce::AudioFormatReader& sourceReader, int channelToTake, int blockSize)
        : reader (sourceReader), channel (channelToTake), scratch ((int) sourceReader.numChannels, blockSize)
    {
    }

    juce::int64 length() const noexcept { return reader.lengthInSamples; }

    /** Reads count (at most the block size) samples from position; false if the file could not be read. */
    bool read (juce::int64 position, int count, double* destination)
    {
        if (! reader.read (&scratch, 0, count, position, true, true))
            return false;

        const auto numChannels = scratch.getNumChannels();

        for (int i = 0; i < count; ++i)
        {
            double x = 0.0;

            if (channel > 0)
            {
                x = scratch.getSample (channel - 1, i);
            }
            else
            {
                for (int c = 0; c < numChannels; ++c)
                    x += scratch.getSample (c, i);

                x /= numChannels;
            }

            destination[i] = x;
        }

        return true;
    }

private:
    juce::AudioFormatReader& reader;
    int channel;
    juce::AudioBuffer<float> scratch;
};

std::vector<std::string> choicesOf (const std::vector<ParameterOption>& parameters, const char* id)
{
    for (const auto& definition : parameters)
        if (definition.id == id)
            return definition.choices;

    return {};
}

/** The key and scale of the whole input. Only a key or scale given on the
    command line stays fixed: one left at its default is found as well. */
std::optional<KeyFinding> findKeyOfInput (const RenderJob& job, MonoSource& source, EngineParams params, double sampleRate,
                                          juce::String& error)
{
    KeyConstraints given;

    for (const auto& setting : job.settings)
    {
        if (setting.id == ParameterIds::key)
            given.keyIndex = (int) setting.value;
        else if (setting.id == ParameterIds::scale)
            given.scaleIndex = (int) setting.value;
    }

    KeyAnalysis analysis (sampleRate, params, source.length());
    std::vector<double> block ((std::size_t) job.blockSize);

    for (juce::int64 position = 0; position < source.length(); position += job.blockSize)
    {
        const auto count = (int) std::min<juce::int64> (job.blockSize, source.length() - position);

        if (! source.read (position, count, block.data()))
        {
            error = "reading failed at sample " + juce::String (position);
            return std::nullopt;
        }

        for (int i = 0; i < count; ++i)
            analysis.addSample (block[(std::size_t) i]);
    }

    return analysis.find (given);
}

/** What streaming the audio through the plug-in leaves to describe. */
struct RenderedAudio
{
    juce::int64 latency = 0;
    juce::int64 clippedSamples = 0;
    juce::String error;
};

/** The input, block by block at the host block size, through the processor
    into the writer. The input is followed by `latency` samples of silence and
    the output is taken `latency` samples later, so output sample i belongs to
    input sample i and the tail of the correction is flushed. */
bool streamThroughProcessor (const RenderJob& job, MonoSource& source, juce::AudioProcessor& processor, PitchAnalysis& analysis,
                             juce::AudioFormatWriter& writer, ProgressBar& progress, RenderedAudio& rendered)
{
    const auto blockSize = job.blockSize;
    const auto numSamples = source.length();
    const auto total = numSamples + rendered.latency;

    std::vector<double> processed ((std::size_t) blockSize);
    std::vector<float> outputBlock ((std::size_t) blockSize);
    double* processedChannels[] { processed.data() };
    const float* outputChannels[] { outputBlock.data() };
    juce::MidiBuffer midi;

    // The notes file's messages go to the plug-in at their samples, and to
    // the analysis's engine at the same samples, so it decides as the plug-in did.
    const auto sampleRate = analysis.getSampleRate();
    NotesPlayer toProcessor (job.notes, sampleRate), toAnalysis (job.notes, sampleRate);

    for (juce::int64 position = 0; position < total;)
    {
        const auto count = (int) std::min<juce::int64> (blockSize, total - position);
        const auto available = (int) juce::jlimit<juce::int64> (0, count, numSamples - position);

        if (available > 0 && ! source.read (position, available, processed.data()))
        {
            rendered.error = "reading failed at sample " + juce::String (position);
            return false;
        }

        std::fill (processed.begin() + available, processed.end(), 0.0);

        for (int i = 0; i < available; ++i)
        {
            toAnalysis.forEachUpTo (position + i + 1, [&analysis] (juce::int64, const NoteMessage& message)
            {
                analysis.addInputMidi (message.bytes.data(), message.bytes.size());
            });
            analysis.addInputSample (processed[(std::size_t) i]);
        }

        toProcessor.fillBlock (position, count, midi);
        juce::AudioBuffer<double> buffer (processedChannels, 1, count);
        processor.processBlock (buffer, midi);

        int written = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto outputIndex = position + i - rendered.latency;

            if (outputIndex < 0 || outputIndex >= numSamples)
                continue;

            const auto y = processed[(std::size_t) i];
            analysis.addOutputSample (y);

            if (! job.writeFloat && std::abs (y) > 1.0)
                ++rendered.clippedSamples;

            outputBlock[(std::size_t) written++] = (float) y;
        }

        if (written > 0 && ! writer.writeFromFloatArrays (outputChannels, 1, written))
        {
            rendered.error = "writing the output failed (disk full?)";
            return false;
        }

        position += count;
        progress.update ((double) position / (double) total);
    }

    return true;
}

} // namespace

namespace
{
/** What rendering the audio leaves for describing it. */
struct Render
{
    std::unique_ptr<juce::AudioProcessor> processor;
    PitchAnalysis analysis;
    RenderedAudio audio;
    std::optional<KeyFoundDescription> keyFound;
};

/** Finds the key if asked, then streams the input through the plug-in into
    the staged output. Returns why it failed, or an empty string. */
juce::String renderAudio (const RenderJob& job, const OpenedInput& opened, const std::vector<ParameterOption>& parameters,
                          JobFiles& outputs, Render& render, RenderResult& result)
{
    auto& reader = *opened.reader;
    auto& format = *opened.format;
    const auto sampleRate = reader.sampleRate;
    const auto bitsPerSample = job.writeFloat ? 32 : 24;
    MonoSource source (reader, job.channel, job.blockSize);

    juce::String error;
    render.processor = startProcessor (job, sampleRate, error);

    if (render.processor == nullptr)
        return error;

    // The engine's frames depend only on its input and parameters, so an
    // engine with the processor's parameters sees exactly what the plug-in's own did.
    auto currentParameters = [&render]
    {
        const auto* korvaneProcessor = dynamic_cast<const KorvaneProcessor*> (render.processor.get());
        return korvaneProcessor != nullptr ? korvaneProcessor->getCurrentParameters() : EngineParams {};
    };

    const auto keys = choicesOf (parameters, ParameterIds::key);
    const auto scales = choicesOf (parameters, ParameterIds::scale);

    if (job.findKey || job.findScale)
    {
        result.keyFinding = findKeyOfInput (job, source, currentParameters(), sampleRate, error);

        if (! result.keyFinding)
            return error;

        const auto& choice = result.keyFinding->choice;

        if (! applySettings (*render.processor, { { ParameterIds::key, (double) choice.keyIndex }, { ParameterIds::scale, (double) choice.scaleIndex } }, error))
            return error;

        render.keyFound = describeKeyFound (*result.keyFinding, job, keys, scales);
        result.keyDescription = juce::String::fromUTF8 (render.keyFound->explanation.c_str());
    }

    const auto engineParams = currentParameters();
    result.keyName = juce::String::fromUTF8 (nameOf ({ engineParams.keyIndex, engineParams.scaleIndex }, keys, scales).c_str());
    render.analysis.prepare (sampleRate, engineParams, reader.lengthInSamples, job.live ? EngineConfig::live() : EngineConfig::studio());
    render.audio.latency = render.processor->getLatencySamples();
    const auto started = juce::Time::getMillisecondCounterHiRes();

    {
        auto writer = createMonoWriter (format, *outputs.audio, sampleRate, bitsPerSample);

        if (writer == nullptr)
            return "could not create a " + juce::String (bitsPerSample) + "-bit " + format.getFormatName() + " writer at "
                 + juce::String (sampleRate, 0) + " Hz";

        ProgressBar progress ("rendering " + job.inputLabel, job.showProgress && result.durationSeconds > progressThresholdSeconds);

        if (! streamThroughProcessor (job, source, *render.processor, render.analysis, *writer, progress, render.audio))
            return render.audio.error;
    } // the writer completes the header when it goes

    render.processor->releaseResources();

    const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    result.realTimeFactor = elapsedSeconds > 0.0 ? result.durationSeconds / elapsedSeconds : 0.0;
    return {};
}

/** The summary, the notes for the user, and the plot, report and MIDI file
    into their staged streams. Returns why it failed, or an empty string. */
juce::String describeAudio (const RenderJob& job, const juce::AudioFormatReader& reader, const std::vector<ParameterOption>& parameters,
                            JobFiles& outputs, Render& render, RenderResult& result)
{
    result.summary = render.analysis.summarise();

    if (reader.lengthInSamples == 0)
        result.notes.add (job.inputLabel + ": holds no audio, so " + job.output.getFileName() + " holds none either");

    if (reader.numChannels > 1 && job.channel == 0)
        result.notes.add (job.inputLabel + ": " + juce::String (reader.numChannels) + " channels mixed to mono (the plug-in is mono); "
                          "--channel N takes one channel instead");

    if (job.notes != nullptr)
    {
        const auto& frames = render.analysis.getFrames();
        const auto given = std::count_if (frames.begin(), frames.end(), [] (const FrameRecord& f) { return f.voiced && f.givenClasses != 0; });
        const auto voiced = std::count_if (frames.begin(), frames.end(), [] (const FrameRecord& f) { return f.voiced; });
        result.notesFileSeconds = (double) given * render.analysis.hopSeconds();
        const auto fileName = job.notes->file.getFileName();

        if (job.notes->noteCount == 0)
            result.notes.add (job.inputLabel + ": " + fileName + " holds no notes, so the key and scale chose every target");
        else
            result.notes.add (job.inputLabel + ": " + juce::String (given) + " of " + juce::String (voiced) + " pitched frames ("
                              + juce::String (result.notesFileSeconds, 1) + " s) were corrected to the notes of " + fileName
                              + (given < voiced ? "; the key and scale chose the others" : juce::String()));

        if (job.notes->lastSeconds > result.durationSeconds)
            result.notes.add (job.inputLabel + ": " + fileName + " goes on to " + juce::String (job.notes->lastSeconds, 1)
                              + " s, past the input's end at " + juce::String (result.durationSeconds, 1) + " s");
    }

    if (render.audio.clippedSamples > 0)
        result.notes.add (job.inputLabel + ": " + juce::String (render.audio.clippedSamples) + " output samples went beyond full scale "
                          "and were clipped in the 24-bit file; lower --output or use --float");

    auto description = describeRender (job, reader, render.audio.latency, *render.processor, parameters);
    description.keyFound = render.keyFound;
    return writeDescriptions (job, outputs, description, render.analysis, result.summary, result);
}
} // namespace

RenderResult renderFile (const RenderJob& job, const std::vector<ParameterOption>& parameters, juce::AudioFormatManager& formats)
{
    const auto& label = job.inputLabel;

    if (const auto problem = checkInputFile (job.input); problem.isNotEmpty())
        return failure (label, problem);

    const auto opened = openInput (job.input, formats);

    if (opened.reader == nullptr)
        return failure (label, "is not a WAV, AIFF or FLAC file, or it is damaged");

    if (const auto problem = checkInputAgainstJob (job, opened); problem.isNotEmpty())
        return failure (label, problem);

    JobFiles outputs;

    if (const auto problem = outputs.open (job); problem.isNotEmpty())
        return failure (label, problem);

    RenderResult result;
    result.sampleRate = opened.reader->sampleRate;
    result.durationSeconds = (double) opened.reader->lengthInSamples / result.sampleRate;
    Render render;

    if (const auto problem = renderAudio (job, opened, parameters, outputs, render, result); problem.isNotEmpty())
        return failure (label, problem);

    if (const auto problem = describeAudio (job, *opened.reader, parameters, outputs, render, result); problem.isNotEmpty())
        return failure (label, problem);

    juce::String error;

    if (! outputs.files.commit (error))
        return failure (label, error);

    result.succeeded = true;
    return result;
}

} // namespace korvane::render
