// Another vendor's LV2 plug-in, for the scan path beside Korvane's: a fixed
// half-gain with one audio input and output, written against nothing but the
// LV2 core header. Its description is written by tests/host/CMakeLists.txt.

#include <lv2/core/lv2.h>

#include <cstdint>
#include <new>

namespace
{
struct HalfGain
{
    const float* input = nullptr;
    float* output = nullptr;
};

LV2_Handle instantiate (const LV2_Descriptor*, double, const char*, const LV2_Feature* const*)
{
    return new (std::nothrow) HalfGain;
}

void connectPort (LV2_Handle instance, std::uint32_t port, void* data)
{
    auto& plugin = *static_cast<HalfGain*> (instance);

    if (port == 0)
        plugin.input = static_cast<const float*> (data);
    else if (port == 1)
        plugin.output = static_cast<float*> (data);
}

void run (LV2_Handle instance, std::uint32_t count)
{
    const auto& plugin = *static_cast<HalfGain*> (instance);

    for (std::uint32_t i = 0; i < count; ++i)
        plugin.output[i] = 0.5f * plugin.input[i];
}

void cleanup (LV2_Handle instance) { delete static_cast<HalfGain*> (instance); }

const LV2_Descriptor descriptor { KORVANE_FOREIGN_LV2_URI, instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
