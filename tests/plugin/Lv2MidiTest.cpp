// Both products' LV2 modules' MIDI input, driven as the simplest hosts drive it: read
// through the host's URID map, ignored without it, and let go of on
// deactivation, LV2's reset.

#include "ProcessorTestSupport.h"

#ifdef KORVANE_LV2_MODULE
 #include <tests/lv2/Lv2Module.h>

 #include <functional>
 #include <stdexcept>
 #include <string>

namespace korvane::test
{
namespace
{
/** Each product's module with the engine configuration it is built from. */
struct ProductModule
{
    Lv2Module module;
    const Product* product;
};

const ProductModule productModules[] { { korvaneLv2, &korvaneProduct }, { korvaneLiveLv2, &korvaneLiveProduct } };

class Lv2Midi : public testing::TestWithParam<ProductModule>
{
};

INSTANTIATE_TEST_SUITE_P (BothProducts, Lv2Midi, testing::ValuesIn (productModules),
                          [] (const testing::TestParamInfo<ProductModule>& c) { return std::string (c.param.module.product); });

/** The target note meter after a second of 225 Hz (note 57.39; A, 57, in C chromatic). */
float targetAfterASecond (Lv2Instance& plugin, const std::vector<TimedMidi>& midi = {})
{
    plugin.process (sine<float> (225.0, 48000.0, 48000), 512, false, midi);
    return plugin.meter (2);
}

TEST_P (Lv2Midi, HeldNotesChooseTheTargetUntilReleasedOrDeactivated)
{
    Lv2Instance plugin (48000.0, 512, true, GetParam().module);
    plugin.parameter ("speed") = 0.0f;
    plugin.activate();

    EXPECT_EQ (targetAfterASecond (plugin), 57.0f) << "the key and scale without MIDI";
    EXPECT_EQ (targetAfterASecond (plugin, { { 300, { 0x90, 70, 100 } } }), 58.0f) << "A sharp held";
    EXPECT_EQ (targetAfterASecond (plugin), 58.0f) << "still held a second later";

    plugin.deactivate();
    plugin.activate();
    EXPECT_EQ (targetAfterASecond (plugin), 57.0f) << "deactivation let go of the note";

    plugin.process (sine<float> (225.0, 48000.0, 40000), 512, false, { { 0, { 0x90, 56, 100 } } });
    EXPECT_EQ (plugin.meter (2), 56.0f) << "A flat held";
    EXPECT_EQ (targetAfterASecond (plugin, { { 0, { 0x80, 56, 0 } } }), 57.0f) << "released";
}

std::size_t differingSamples (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return std::max (a.size(), b.size());

    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        count += a[i] != b[i] ? 1u : 0u;
    return count;
}

constexpr std::size_t runLength = 4096, numRuns = 8;

std::vector<float> line() { return sine<float> (225.0, 48000.0, numRuns * runLength); }

/** A module's output for a 225 Hz line with the given events queued by each
    run (runs of 4096), hard tuning. */
std::vector<float> lv2Output (const Lv2Module& module, const std::function<void (Lv2Instance&, std::size_t run)>& queue, bool beats)
{
    Lv2Instance plugin (48000.0, runLength, true, module);
    plugin.parameter ("speed") = 0.0f;
    plugin.activate();
    plugin.timeEventsInBeats (beats);
    const auto input = line();
    std::vector<float> output;

    for (std::size_t run = 0; run < numRuns; ++run)
    {
        queue (plugin, run);
        const auto block = plugin.process ({ input.begin() + (std::ptrdiff_t) (run * runLength), input.begin() + (std::ptrdiff_t) ((run + 1) * runLength) }, runLength);
        output.insert (output.end(), block.begin(), block.end());
    }

    return output;
}

/** The same line through the product's engine alone, each message applied after the given number of samples. */
std::vector<float> engineOutput (const Product& product, const std::vector<TimedMidi>& midi)
{
    std::array<float, numParameters> live {};
    for (std::size_t k = 0; k < numParameters; ++k)
        live[k] = parameterDefinitions[k].defaultValue;
    auto params = engineParamsFromLiveValues (live);
    params.speedMs = 0.0f;

    CorrectionEngine engine (product.engine);
    engine.setParameters (params);
    engine.prepare (48000.0);
    const auto input = line();
    std::vector<double> samples (input.begin(), input.end());
    std::size_t done = 0;

    for (const auto& m : midi)
    {
        engine.processBlock (samples.data() + done, (int) (m.sample - done), [] (const AnalysisFrame&) {});
        done = m.sample;
        engine.applyMidi (m.bytes.data(), m.bytes.size());
    }

    engine.processBlock (samples.data() + done, (int) (samples.size() - done), [] (const AnalysisFrame&) {});
    return { samples.begin(), samples.end() };
}

/** The first sample from `from` on after which the product's engine completes an analysis frame on the line. */
std::size_t frameMoment (const Product& product, std::size_t from)
{
    CorrectionEngine engine (product.engine);
    engine.prepare (48000.0);
    const auto input = line();

    for (std::size_t i = 0; i < input.size(); ++i)
    {
        auto x = (double) input[i];
        if (engine.processSample (x) && i >= from)
            return i;
    }

    throw std::logic_error ("no analysis frame completed");
}

TEST_P (Lv2Midi, EventsTakeEffectAtTheirSampleInFramesOrInBeatsAtTheHostsTempo)
{
    // A note-on in the third run and its note-off in the fifth, each at the
    // sample after which the product's engine completes an analysis frame, so
    // one sample either way changes what that frame targets. At 120 beats a
    // minute a beat is 24000 frames. The output must equal the engine's with
    // each message applied after exactly that many samples.
    const auto& product = *GetParam().product;
    const auto& module = GetParam().module;
    const std::vector<std::uint8_t> on { 0x90, 70, 100 }, off { 0x80, 70, 0 };
    const auto onAt = frameMoment (product, 10200), offAt = frameMoment (product, 16850);
    ASSERT_EQ (onAt / runLength, 2u);
    ASSERT_EQ (offAt / runLength, 4u);
    const auto onFrame = (std::int64_t) (onAt % runLength), offFrame = (std::int64_t) (offAt % runLength);
    const std::vector<TimedMidi> atTheirSamples { { onAt, on }, { offAt, off } };

    struct Case
    {
        const char* label;
        bool beats;
        std::function<void (Lv2Instance&, std::size_t)> queue;
        std::vector<TimedMidi> appliedAt;
    };
    const Case cases[] {
        { "in frames", false, [&] (Lv2Instance& p, std::size_t run) { if (run == 2) p.queueMidi (onFrame, on); if (run == 4) p.queueMidi (offFrame, off); },
          atTheirSamples },
        { "in beats, the tempo given in the same run", true,
          [&] (Lv2Instance& p, std::size_t run)
          {
              p.queueTempo (0, 0.0, 120.0f);
              if (run == 2) p.queueMidiAtBeat ((double) onFrame / 24000.0, on);
              if (run == 4) p.queueMidiAtBeat ((double) offFrame / 24000.0, off);
          },
          atTheirSamples },
        { "in beats, the tempo given once before", true,
          [&] (Lv2Instance& p, std::size_t run)
          {
              if (run == 0) p.queueTempo (0, 0.0, 120.0f);
              if (run == 2) p.queueMidiAtBeat ((double) onFrame / 24000.0, on);
              if (run == 4) p.queueMidiAtBeat ((double) offFrame / 24000.0, off);
          },
          atTheirSamples },
        { "in beats without a tempo: at the run's start", true,
          [&] (Lv2Instance& p, std::size_t run) { if (run == 2) p.queueMidiAtBeat (0.0753, on); if (run == 4) p.queueMidiAtBeat (0.02, off); },
          { { 2 * runLength, on }, { 4 * runLength, off } } },
        { "past the run's end: at its end", false, [&] (Lv2Instance& p, std::size_t run) { if (run == 2) p.queueMidi (5000, on); if (run == 4) p.queueMidi (4096, off); },
          { { 3 * runLength, on }, { 5 * runLength, off } } },
        { "out of order: where the run has got to", false,
          [&] (Lv2Instance& p, std::size_t run) { if (run == 2) { p.queueMidi (onFrame, on); p.queueMidi (onFrame - 1347, off); p.queueMidi (onFrame + 512, on); } },
          { { onAt, on }, { onAt, off }, { onAt + 512, on } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto output = lv2Output (module, c.queue, c.beats);
        EXPECT_EQ (differingSamples (output, engineOutput (product, c.appliedAt)), 0u);
    }

    // The timing shows in the output: a message one sample later changes it.
    EXPECT_GT (differingSamples (engineOutput (product, atTheirSamples), engineOutput (product, { { onAt + 1, on }, { offAt, off } })), 1000u);
    EXPECT_GT (differingSamples (engineOutput (product, atTheirSamples), engineOutput (product, { { onAt, on }, { offAt + 1, off } })), 1000u);
}

TEST_P (Lv2Midi, WithoutTheHostsUridMapTheInputIsIgnored)
{
    Lv2Instance plugin (48000.0, 512, false, GetParam().module);
    plugin.parameter ("speed") = 0.0f;
    plugin.activate();

    EXPECT_EQ (targetAfterASecond (plugin, { { 0, { 0x90, 70, 100 } } }), 57.0f);
}
} // namespace
} // namespace korvane::test
#endif
