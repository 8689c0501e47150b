#pragma once

// How the editor presents each parameter it has a control for: captions,
// tooltips and the few choices of presentation that are the window's own.
// Everything else about a parameter (its range, default, unit and choice
// texts) comes from the parameter table by id, so the window cannot drift
// from what the host sees.

#include "plugin/Parameters.h"

#include <array>

namespace korvane
{

/** One of the five knobs, in parameter order. */
struct KnobInfo
{
    const char* parameterId;
    const char* caption;    // painted above the knob; also the slider's component name
    const char* subCaption; // painted below the readout
    bool signedScale;       // the printed scale writes "+" before positive numbers (a level that cuts or boosts)
    const char* tooltip;
};

inline constexpr std::array<KnobInfo, 5> knobInfos { {
    { ParameterIds::speed, "RETUNE", "CORRECTION SPEED", false,
      "Correction response: 0 ms gives hard tuning; slower values retain more pitch movement." },
    { ParameterIds::amount, "AMOUNT", "PULL TO NOTE", false,
      "How far the detected pitch is pulled toward the permitted note. 0% keeps the aligned original." },
    { ParameterIds::natural, "NATURAL", "SUSTAIN EXPRESSION", false,
      "Slows correction on sustained notes to leave more expression and vibrato." },
    { ParameterIds::reference, "REFERENCE", "A4 TUNING", false,
      "Reference frequency for A4. The usual setting is 440 Hz." },
    { ParameterIds::output, "OUTPUT", "FINAL LEVEL", true,
      "Final output gain. Watch the red output clip indicator." },
} };

/** One of the three selectors, in parameter order. Its items are the
    parameter's choice texts. */
struct SelectorInfo
{
    const char* parameterId;
    const char* caption; // painted above the selector
    const char* tooltip;
};

inline constexpr std::array<SelectorInfo, 3> selectorInfos { {
    { ParameterIds::key, "KEY", "Root note for the selected scale. Chromatic permits all twelve notes." },
    { ParameterIds::scale, "SCALE", "Choose the notes the processor is allowed to tune to. This is not automatic key detection." },
    { ParameterIds::range, "INPUT RANGE", "Match the expected fundamental range. Voices and instruments must play one note at a time." },
} };

inline constexpr const char* bypassTooltip = "Compare with the original, with the same latency. Output gain is also bypassed.";

} // namespace korvane
