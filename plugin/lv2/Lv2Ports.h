#pragma once

// The LV2 plug-in's ports: one table read by the plug-in and by the program
// that writes its description at build time, so the two cannot disagree about
// an index, a symbol or a range. Hosts store port symbols in their sessions
// and port indices with their automation: both stay as they are from one
// release to the next (new ports may only be added at the end).

#include <plugin/shared/ParameterTable.h>

#include <array>
#include <cstdint>

namespace korvane::lv2
{

/** Port indices. The nine parameter ports come first, in host order, so a
    host that lists controls by index shows them as the VST3 does. */
enum PortIndex : std::uint32_t
{
    firstParameterPort = 0,   // 0..8: speed, amount, natural, reference, output, key, scale, range, bypass
    audioInputPort = (std::uint32_t) numParameters,
    audioOutputPort,
    enabledPort,              // the host's bypass (lv2:enabled): 0 bypasses, latency kept
    latencyPort,              // reports the fixed latency in samples
    firstMeterPort,           // the analysis values, see meterPorts
    midiInputPort = firstMeterPort + 6,   // notes to correct to: an atom sequence of MIDI events
    numPorts
};

/** An output control port showing what the engine is doing. */
struct MeterPort
{
    const char* symbol;
    const char* name;
    float minimum;
    float maximum;
    const char* unit;   // as in the parameter table; "" where there is none
    bool integer;
    bool toggled;
};

/** The analysis values of the frame in effect for the audio leaving the
    plug-in, in port order. In a frame without pitch the first five are 0. */
inline constexpr std::array<MeterPort, 6> meterPorts { {
    { "detected_frequency", "Detected frequency", 0.0f,    2000.0f, "Hz",    false, false },
    { "detected_note",      "Detected note",      0.0f,    127.0f,  "note",  false, false },
    { "target_note",        "Target note",        0.0f,    127.0f,  "note",  true,  false },
    { "correction",         "Correction",         -200.0f, 200.0f,  "cent",  false, false },
    { "confidence",         "Confidence",         0.0f,    1.0f,    "",      false, false },
    { "clip",               "Output clip",        0.0f,    1.0f,    "",      false, true },
} };

static_assert (firstMeterPort + meterPorts.size() == midiInputPort);

inline constexpr const char* audioInputSymbol = "in";
inline constexpr const char* audioOutputSymbol = "out";
inline constexpr const char* enabledSymbol = "enabled";
inline constexpr const char* latencySymbol = "latency";
inline constexpr const char* midiInputSymbol = "midi_in";

/** How long the clip port stays at 1 after the last sample that reached
    magnitude 1.0: hosts read output ports at their display rate, so a clip in
    one short block would otherwise go unseen. */
inline constexpr double clipHoldSeconds = 0.3;

} // namespace korvane::lv2
