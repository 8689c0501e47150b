// The LV2 module's MIDI input, driven as the simplest hosts drive it: read
// through the host's URID map, ignored without it, and let go of on
// deactivation, LV2's reset.

#include "ProcessorTestSupport.h"

#ifdef KORVANE_LV2_MODULE
 #include <tests/lv2/Lv2Module.h>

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

    EXPECT_EQ (targetAfterASecond (plugin, { { 0, { 0x90, 56, 100 } }, { 40000, { 0x80, 56, 0 } } }), 57.0f) << "released";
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
