#pragma once

// Audio through a hosted plug-in, shared by the hosting tests and the host
// check (which also runs on Windows, without GoogleTest): a test tone, block
// by block processing as a host does it, and a frequency measure.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace korvane::hosting
{
/** amplitude * sin at hz, from sample startIndex of a stream at sampleRate. */
inline std::vector<float> sine (double hz, double sampleRate, int numSamples, int startIndex = 0, float amplitude = 0.5f)
{
    std::vector<float> samples ((std::size_t) std::max (0, numSamples));

    for (int i = 0; i < numSamples; ++i)
        samples[(std::size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (startIndex + i) / sampleRate);

    return samples;
}

/** Runs the mono input through the instance in blocks of blockSize (the last
    one shorter if need be), through processBlockBypassed when the host
    bypasses, and returns the first output channel. */
inline std::vector<float> runThrough (juce::AudioPluginInstance& instance, const std::vector<float>& input, int blockSize, bool hostBypass)
{
    std::vector<float> output (input.size());
    const auto channels = std::max ({ 1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels() });
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (std::size_t start = 0; start < input.size(); start += (std::size_t) blockSize)
    {
        const auto count = (int) std::min<std::size_t> ((std::size_t) blockSize, input.size() - start);
        buffer.setSize (channels, count, false, false, true);
        buffer.clear();
        buffer.copyFrom (0, 0, input.data() + start, count);

        if (hostBypass)
            instance.processBlockBypassed (buffer, midi);
        else
            instance.processBlock (buffer, midi);

        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + count, output.begin() + (std::ptrdiff_t) start);
    }

    return output;
}

/** Mean frequency from the first to the last rising zero crossing in
    [begin, end), interpolated between samples; 0 with fewer than two. */
inline double measureFrequency (const std::vector<float>& signal, std::size_t begin, std::size_t end, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int periods = 0;

    for (std::size_t i = begin + 1; i < std::min (end, signal.size()); ++i)
    {
        const auto a = (double) signal[i - 1], b = (double) signal[i];

        if (a < 0.0 && b >= 0.0)
        {
            const auto position = (double) (i - 1) + a / (a - b);
            periods += first >= 0.0 ? 1 : 0;
            first = first < 0.0 ? position : first;
            last = position;
        }
    }

    return periods > 0 ? periods * sampleRate / (last - first) : 0.0;
}
} // namespace korvane::hosting
