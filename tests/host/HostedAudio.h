#pragma once

// Audio through a hosted plug-in, shared by the hosting tests and the host
// check (which also runs on Windows, without GoogleTest): block by block
// processing as a host does it. The test tones and the frequency measure are
// the framework-free ones every test uses (tests/support).

#include "../support/Measurements.h"
#include "../support/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace korvane::hosting
{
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

} // namespace korvane::hosting
