#pragma once

// Shared helpers for driving the real processor in tests: parameter changes
// the way a host makes them, test signals, and block-wise processing.

#include <plugin/KorvaneProcessor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvane::test
{

inline constexpr double twoPi = 6.283185307179586;

/** Sets a parameter from its plain value the way a host does: normalised, with notification. */
inline void setParameter (KorvaneProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float liveValue (KorvaneProcessor& processor, const char* id)
{
    return processor.valueTreeState.getRawParameterValue (id)->load();
}

inline std::vector<float> allLiveValues (KorvaneProcessor& processor)
{
    std::vector<float> values;

    for (const auto* id : ParameterIds::all)
        values.push_back (liveValue (processor, id));

    return values;
}

inline std::vector<float> sine (double hz, double sampleRate, int numSamples, double amplitude = 0.5, int firstIndex = 0)
{
    std::vector<float> signal ((std::size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        signal[(std::size_t) i] = (float) (amplitude * std::sin (twoPi * hz * (i + firstIndex) / sampleRate));

    return signal;
}

enum class Path { normal, hostBypass };

/** Runs a mono signal through the processor in blocks of blockSize samples
    (channel 0 of a buffer with numChannels channels) and returns channel 0. */
template <typename Sample>
std::vector<Sample> process (KorvaneProcessor& processor, const std::vector<float>& input, int blockSize,
                             Path path = Path::normal, int numChannels = 1)
{
    std::vector<Sample> output (input.size());
    juce::AudioBuffer<Sample> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (std::size_t start = 0; start < input.size(); start += (std::size_t) blockSize)
    {
        const auto n = (int) std::min<std::size_t> ((std::size_t) blockSize, input.size() - start);
        juce::AudioBuffer<Sample> block (buffer.getArrayOfWritePointers(), numChannels, n);

        for (int i = 0; i < n; ++i)
            block.setSample (0, i, (Sample) input[start + (std::size_t) i]);

        if (path == Path::hostBypass)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        for (int i = 0; i < n; ++i)
            output[start + (std::size_t) i] = block.getSample (0, i);
    }

    return output;
}

/** Frequency of a steady tone by counting rising zero crossings, with linear
    interpolation between the samples around each crossing. */
template <typename Sample>
double measureFrequency (const std::vector<Sample>& signal, std::size_t begin, std::size_t end, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (std::size_t i = begin + 1; i < end; ++i)
    {
        const auto a = (double) signal[i - 1], b = (double) signal[i];

        if (a < 0.0 && b >= 0.0)
        {
            const auto position = (double) (i - 1) + a / (a - b);

            if (first < 0.0)
                first = position;
            else
                ++crossings;

            last = position;
        }
    }

    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}

} // namespace korvane::test
