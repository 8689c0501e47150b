// The LV2 module's MIDI input, driven as the simplest hosts drive it: read
// through the host's URID map, ignored without it, and let go of on
// deactivation, LV2's reset.

#include "ProcessorTestSupport.h"

#ifdef KORVANE_LV2_MODULE
 #include <tests/lv2/Lv2Module.h>

 #include <functional>

namespace korvane::test
{
namespace
{
/** The target note meter after a second of 225 Hz (note 57.39; A, 57, in C chromatic). */
float targetAfterASecond (Lv2Instance& plugin, const std::vector<TimedMidi>& midi = {})
{
    plugin.process (sine<float> (225.0, 48000.0, 48000), 512, false, midi);
    return plugin.meter (2);
}

TEST (Lv2Midi, HeldNotesChooseTheTargetUntilReleasedOrDeactivated)
{
    Lv2Instance plugin (48000.0, 512, true);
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

/** The LV2 module's output for a 225 Hz line with the given events queued
    by each run (runs of 4096), hard tuning. */
std::vector<float> lv2Output (const std::function<void (Lv2Instance&, std::size_t run)>& queue, bool beats)
{
    Lv2Instance plugin (48000.0, 4096, true);
    plugin.parameter ("speed") = 0.0f;
    plugin.activate();
    plugin.timeEventsInBeats (beats);
    const auto input = sine<float> (225.0, 48000.0, 8 * 4096);
    std::vector<float> output;

    for (std::size_t run = 0; run < 8; ++run)
    {
        queue (plugin, run);
        const auto block = plugin.process ({ input.begin() + (std::ptrdiff_t) (run * 4096), input.begin() + (std::ptrdiff_t) ((run + 1) * 4096) }, 4096);
        output.insert (output.end(), block.begin(), block.end());
    }

    return output;
}

/** The same line through the engine alone, each message applied after the given number of samples. */
std::vector<float> engineOutput (const std::vector<TimedMidi>& midi)
{
    std::array<float, numParameters> live {};
    for (std::size_t k = 0; k < numParameters; ++k)
        live[k] = parameterDefinitions[k].defaultValue;
    auto params = engineParamsFromLiveValues (live);
    params.speedMs = 0.0f;

    CorrectionEngine engine (korvaneProduct.engine);
    engine.setParameters (params);
    engine.prepare (48000.0);
    const auto input = sine<float> (225.0, 48000.0, 8 * 4096);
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

TEST (Lv2Midi, EventsTakeEffectAtTheirSampleInFramesOrInBeatsAtTheHostsTempo)
{
    // A note-on 2047 frames into the third run (sample 10239) and its
    // note-off 511 frames into the fifth (sample 16895): both where an
    // analysis frame's moment falls, so one sample either way changes what
    // that frame targets. At 120 beats a minute a beat is 24000 frames. The
    // output must equal the engine's with each message applied after exactly
    // that many samples.
    const std::vector<std::uint8_t> on { 0x90, 70, 100 }, off { 0x80, 70, 0 };
    const std::vector<TimedMidi> atTheirSamples { { 10239, on }, { 16895, off } };

    struct Case
    {
        const char* label;
        bool beats;
        std::function<void (Lv2Instance&, std::size_t)> queue;
        std::vector<TimedMidi> appliedAt;
    };
    const Case cases[] {
        { "in frames", false, [&] (Lv2Instance& p, std::size_t run) { if (run == 2) p.queueMidi (2047, on); if (run == 4) p.queueMidi (511, off); },
          atTheirSamples },
        { "in beats, the tempo given in the same run", true,
          [&] (Lv2Instance& p, std::size_t run)
          {
              p.queueTempo (0, 0.0, 120.0f);
              if (run == 2) p.queueMidiAtBeat (2047.0 / 24000.0, on);
              if (run == 4) p.queueMidiAtBeat (511.0 / 24000.0, off);
          },
          atTheirSamples },
        { "in beats, the tempo given once before", true,
          [&] (Lv2Instance& p, std::size_t run)
          {
              if (run == 0) p.queueTempo (0, 0.0, 120.0f);
              if (run == 2) p.queueMidiAtBeat (2047.0 / 24000.0, on);
              if (run == 4) p.queueMidiAtBeat (511.0 / 24000.0, off);
          },
          atTheirSamples },
        { "in beats without a tempo: at the run's start", true,
          [&] (Lv2Instance& p, std::size_t run) { if (run == 2) p.queueMidiAtBeat (0.0753, on); if (run == 4) p.queueMidiAtBeat (0.02, off); },
          { { 2 * 4096, on }, { 4 * 4096, off } } },
        { "past the run's end: at its end", false, [&] (Lv2Instance& p, std::size_t run) { if (run == 2) p.queueMidi (5000, on); if (run == 4) p.queueMidi (4096, off); },
          { { 3 * 4096, on }, { 5 * 4096, off } } },
        { "out of order: where the run has got to", false,
          [&] (Lv2Instance& p, std::size_t run) { if (run == 2) { p.queueMidi (2047, on); p.queueMidi (700, off); p.queueMidi (2559, on); } },
          { { 10239, on }, { 10239, off }, { 10751, on } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto output = lv2Output (c.queue, c.beats);
        EXPECT_EQ (differingSamples (output, engineOutput (c.appliedAt)), 0u);
    }

    // The timing shows in the output: a message one sample later changes it.
    EXPECT_GT (differingSamples (engineOutput (atTheirSamples), engineOutput ({ { 10240, on }, { 16895, off } })), 1000u);
    EXPECT_GT (differingSamples (engineOutput (atTheirSamples), engineOutput ({ { 10239, on }, { 16896, off } })), 1000u);
}

TEST (Lv2Midi, WithoutTheHostsUridMapTheInputIsIgnored)
{
    Lv2Instance plugin (48000.0, 512, false);
    plugin.parameter ("speed") = 0.0f;
    plugin.activate();

    EXPECT_EQ (targetAfterASecond (plugin, { { 0, { 0x90, 70, 100 } } }), 57.0f);
}
} // namespace
} // namespace korvane::test
#endif
