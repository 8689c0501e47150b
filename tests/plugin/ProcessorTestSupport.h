#pragma once

// Shared helpers for driving the real processor in tests: parameter changes
// the way a host makes them and block-wise processing; the test signals and
// measurements come from tests/support.

#include <plugin/KorvaneProcessor.h>
#include <tests/support/Measurements.h>
#include <tests/support/Signals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvane::test
{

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

} // namespace korvane::test
