#pragma once

// The built LV2 module driven the way the simplest LV2 host drives it: loaded
// with dlopen, instantiated with no host feature at all, every port connected
// to plain memory. Framework-free, so the LV2 tests and the audio-thread
// probes use the real binary without a host in between.

#include <plugin/lv2/Lv2Ports.h>

#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test
{
/** The module, loaded once per process (a host keeps it loaded too). */
inline const LV2_Descriptor& korvaneLv2Descriptor()
{
    static const LV2_Descriptor* const descriptor = []
    {
        auto* handle = dlopen (KORVANE_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            throw std::runtime_error (std::string ("cannot load the LV2 module: ") + dlerror());

        using Entry = const LV2_Descriptor* (*) (std::uint32_t);
        const auto entry = reinterpret_cast<Entry> (dlsym (handle, "lv2_descriptor"));

        if (entry == nullptr || entry (0) == nullptr)
            throw std::runtime_error ("the LV2 module has no plug-in");

        return entry (0);
    }();

    return *descriptor;
}

/** One instance with every port connected: the nine controls and the
    enabled port at their defaults, audio buffers of maximumBlock samples. */
class Lv2Instance
{
public:
    Lv2Instance (double sampleRate, std::uint32_t maximumBlock)
        : descriptor (korvaneLv2Descriptor()), input (maximumBlock), output (maximumBlock)
    {
        const LV2_Feature* const noFeatures[] { nullptr };
        handle = descriptor.instantiate (&descriptor, sampleRate, KORVANE_LV2_BUNDLE, noFeatures);

        if (handle == nullptr)
            throw std::runtime_error ("instantiate failed");

        for (std::size_t k = 0; k < numParameters; ++k)
            controls[lv2::firstParameterPort + k] = parameterDefinitions[k].defaultValue;

        controls[lv2::enabledPort] = 1.0f;

        for (std::uint32_t port = 0; port < lv2::numPorts; ++port)
            descriptor.connect_port (handle, port, &controls[port]);

        descriptor.connect_port (handle, lv2::audioInputPort, input.data());
        descriptor.connect_port (handle, lv2::audioOutputPort, output.data());
    }

    ~Lv2Instance()
    {
        if (active)
            descriptor.deactivate (handle);

        descriptor.cleanup (handle);
    }

    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    void activate() { descriptor.activate (handle); active = true; }
    void deactivate() { descriptor.deactivate (handle); active = false; }
    void run (std::uint32_t count) { descriptor.run (handle, count); }

    /** Runs the signal through in blocks of blockSize, the input and output
        buffers separate (or one shared buffer when inPlace). */
    std::vector<float> process (const std::vector<float>& signal, std::uint32_t blockSize, bool inPlace = false)
    {
        std::vector<float> result (signal.size());
        descriptor.connect_port (handle, lv2::audioOutputPort, inPlace ? input.data() : output.data());

        for (std::size_t start = 0; start < signal.size(); start += blockSize)
        {
            const auto count = (std::uint32_t) std::min<std::size_t> (blockSize, signal.size() - start);
            std::copy_n (signal.begin() + (std::ptrdiff_t) start, count, input.begin());
            run (count);
            std::copy_n ((inPlace ? input : output).begin(), count, result.begin() + (std::ptrdiff_t) start);
        }

        descriptor.connect_port (handle, lv2::audioOutputPort, output.data());
        return result;
    }

    float& parameter (const char* id)
    {
        for (std::size_t k = 0; k < numParameters; ++k)
            if (std::string (ParameterIds::all[k]) == id)
                return controls[lv2::firstParameterPort + k];

        throw std::invalid_argument (id);
    }

    float meter (std::size_t k) const { return controls[lv2::firstMeterPort + k]; }

    const LV2_Descriptor& descriptor;
    LV2_Handle handle = nullptr;
    std::array<float, lv2::numPorts> controls {};
    std::vector<float> input, output;
    bool active = false;
};
} // namespace korvane::test
