// The LV2 plug-in: the engine, the parameter table and the block routine the
// VST3 and the Standalone run, behind plain LV2 ports. Nine control inputs
// (the parameters), the host's bypass on the lv2:enabled port, the latency
// and the analysis values on output ports. It asks the host for no feature,
// so every LV2 host can run it, down to the simplest command-line ones.
//
// Threads, as LV2 defines them: instantiate, activate, deactivate and cleanup
// never run at the same time as run(); run() is the audio thread and
// allocates, locks, logs and waits for nothing.

#include "Lv2Ports.h"

#include <plugin/BlockRoutine.h>
#include <plugin/ParameterTable.h>

#include <lv2/core/lv2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#ifndef KORVANE_LV2_URI
 #error "the build defines the plug-in's URI (KORVANE_LV2_URI)"
#endif

namespace korvane::lv2
{
namespace
{
class Plugin
{
public:
    explicit Plugin (double hostSampleRate)
    {
        // Prepared once, here, where allocating is allowed; the ports are not
        // connected yet, so the engine starts from the defaults and the first
        // block after activation latches the real values and resets onto them.
        engine.setParameters (defaultParameters());
        engine.prepare (clampSampleRate (hostSampleRate));
        clipHoldLength = (std::int64_t) std::ceil (clipHoldSeconds * engine.getSampleRate());
    }

    void connect (std::uint32_t index, void* data) noexcept
    {
        if (index < numPorts)
            ports[index] = static_cast<float*> (data);
    }

    void activate() noexcept
    {
        lastFrame = {};
        clipHoldRemaining = 0;
        resetRequested.store (true);
        prepared.store (true);
    }

    void deactivate() noexcept { prepared.store (false); }

    void run (std::uint32_t sampleCount) noexcept
    {
        write (latencyPort, (float) engine.getOutputDelay());

        auto* input = ports[audioInputPort];
        auto* output = ports[audioOutputPort];

        if (output != nullptr)
        {
            // The routine works in place. Hosts give either one shared buffer
            // or two separate ones.
            if (input == nullptr)
                std::fill_n (output, sampleCount, 0.0f);
            else if (input != output)
                std::memmove (output, input, sampleCount * sizeof (float));

            // Enabled unless the host set the port to 0 or less (or left it
            // unconnected, which means the host has no bypass of its own).
            const auto* enabled = ports[enabledPort];
            const auto hostBypass = enabled != nullptr && *enabled <= 0.0f;

            // The routine takes int lengths; a longer run is several blocks.
            // A run of 0 samples is still one block: it latches the controls
            // and performs a pending reset, as the VST3 does.
            constexpr std::uint32_t longestBlock = 1u << 20;
            auto clipped = false;
            std::uint32_t start = 0;

            do
            {
                float* channels[] { output + start };
                const auto length = std::min (longestBlock, sampleCount - start);
                const HostBlock<float> block { channels, 1, (int) length, hostBypass };
                clipped = runBlockRoutine (engine, prepared, resetRequested, block,
                                           [this] { return latchParameters(); },
                                           [this] (const AnalysisFrame& frame) { lastFrame = frame; })
                          || clipped;
                start += length;
            }
            while (start < sampleCount);

            clipHoldRemaining = clipped ? clipHoldLength : std::max<std::int64_t> (0, clipHoldRemaining - (std::int64_t) sampleCount);
        }

        writeMeters();
    }

private:
    static EngineParams defaultParameters() noexcept
    {
        std::array<float, numParameters> live {};

        for (std::size_t k = 0; k < numParameters; ++k)
            live[k] = parameterDefinitions[k].defaultValue;

        return engineParamsFromLiveValues (live);
    }

    /** The nine control ports as the framework's parameters would hold the
        same values (clamped, snapped to their steps, choices rounded), so a
        host setting 441.23 Hz gets what the VST3 gives for it. */
    EngineParams latchParameters() const noexcept
    {
        std::array<float, numParameters> live {};

        for (std::size_t k = 0; k < numParameters; ++k)
        {
            const auto* port = ports[firstParameterPort + k];
            const auto& definition = parameterDefinitions[k];
            live[k] = port != nullptr ? definition.legalValue (*port) : definition.defaultValue;
        }

        return engineParamsFromLiveValues (live);
    }

    void writeMeters() noexcept
    {
        const float values[] { lastFrame.detectedHz, lastFrame.detectedNote, lastFrame.targetNote,
                               lastFrame.correctionCents, lastFrame.confidence, clipHoldRemaining > 0 ? 1.0f : 0.0f };
        static_assert (std::size (values) == meterPorts.size());

        for (std::size_t k = 0; k < meterPorts.size(); ++k)
            write (firstMeterPort + (std::uint32_t) k, values[k]);
    }

    void write (std::uint32_t index, float value) noexcept
    {
        if (ports[index] != nullptr)
            *ports[index] = value;
    }

    CorrectionEngine engine;
    std::array<float*, numPorts> ports {};
    std::atomic<bool> prepared { false };
    std::atomic<bool> resetRequested { false };
    AnalysisFrame lastFrame {};
    std::int64_t clipHoldLength = 0;
    std::int64_t clipHoldRemaining = 0;
};

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*)
{
    try
    {
        return new Plugin (sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;   // the host reports that the plug-in could not be loaded
    }
}

void connectPort (LV2_Handle instance, std::uint32_t port, void* data)
{
    static_cast<Plugin*> (instance)->connect (port, data);
}

void activate (LV2_Handle instance) { static_cast<Plugin*> (instance)->activate(); }
void run (LV2_Handle instance, std::uint32_t sampleCount) { static_cast<Plugin*> (instance)->run (sampleCount); }
void deactivate (LV2_Handle instance) { static_cast<Plugin*> (instance)->deactivate(); }
void cleanup (LV2_Handle instance) { delete static_cast<Plugin*> (instance); }
const void* extensionData (const char*) { return nullptr; }

constexpr LV2_Descriptor descriptor { KORVANE_LV2_URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
} // namespace
} // namespace korvane::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index == 0 ? &korvane::lv2::descriptor : nullptr;
}
