#pragma once

// The one table of the plug-in's nine parameters: ids, names, ranges, steps,
// defaults and choice lists. The processor, the editor and the command-line
// tools all read it from here so the host, the window and the renderer can
// never disagree about a parameter.

#include <JuceHeader.h>

#include <array>

namespace korvane
{

namespace ParameterIds
{
    inline constexpr const char* speed = "speed";
    inline constexpr const char* amount = "amount";
    inline constexpr const char* natural = "natural";
    inline constexpr const char* reference = "reference";
    inline constexpr const char* output = "output";
    inline constexpr const char* key = "key";
    inline constexpr const char* scale = "scale";
    inline constexpr const char* range = "range";
    inline constexpr const char* bypass = "bypass";

    /** Host order, which is also the order the processor latches the live values in. */
    inline constexpr std::array<const char*, 9> all { speed, amount, natural, reference, output, key, scale, range, bypass };
} // namespace ParameterIds

/** Bumped only if a parameter's meaning changes; hosts store it with automation. */
inline constexpr int parameterVersionHint = 1;

/** A continuous parameter: linear range snapping to start + k * step. */
struct FloatParameterInfo
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float step;
    float defaultValue;
    const char* unit;   // for the editor's and the renderer's texts; the host sees no unit label

    juce::NormalisableRange<float> range() const { return { minimum, maximum, step }; }
};

inline constexpr std::array<FloatParameterInfo, 5> floatParameters { {
    { ParameterIds::speed,     "Retune speed",      0.0f,   200.0f, 0.1f, 40.0f,  "ms" },
    { ParameterIds::amount,    "Correction amount", 0.0f,   100.0f, 0.1f, 100.0f, "%" },
    { ParameterIds::natural,   "Natural sustain",   0.0f,   100.0f, 0.1f, 50.0f,  "%" },
    { ParameterIds::reference, "Tuning reference",  430.0f, 450.0f, 0.1f, 440.0f, "Hz" },
    { ParameterIds::output,    "Output",            -12.0f, 12.0f,  0.1f, 0.0f,   "dB" },
} };

inline constexpr std::array<const char*, 12> keyChoices { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
inline constexpr std::array<const char*, 5> scaleChoices { "Chromatic", "Major", "Natural minor", "Major pentatonic", "Minor pentatonic" };
inline constexpr std::array<const char*, 4> rangeChoices { "Wide: 55-1500 Hz", "Low: 55-300 Hz", "Mid: 80-800 Hz", "High: 130-1500 Hz" };

/** A choice parameter; its live value is the item index as a float, default index 0. */
struct ChoiceParameterInfo
{
    const char* id;
    const char* name;
    const char* const* items;
    int numItems;

    juce::StringArray itemList() const { return juce::StringArray (items, numItems); }
};

inline constexpr std::array<ChoiceParameterInfo, 3> choiceParameters { {
    { ParameterIds::key,   "Key",         keyChoices.data(),   (int) keyChoices.size() },
    { ParameterIds::scale, "Scale",       scaleChoices.data(), (int) scaleChoices.size() },
    { ParameterIds::range, "Input range", rangeChoices.data(), (int) rangeChoices.size() },
} };

inline constexpr const char* bypassName = "Bypass";
inline constexpr bool bypassDefault = false;

/** The value-tree type of the parameter store, also the root tag of the saved state. */
inline constexpr const char* stateType = "KorvaneState";

/** Looks a continuous parameter up by id; nullptr for the choices, the bypass or an unknown id. */
const FloatParameterInfo* findFloatParameter (juce::StringRef id) noexcept;

/** Looks a choice parameter up by id; nullptr if it is not one. */
const ChoiceParameterInfo* findChoiceParameter (juce::StringRef id) noexcept;

/** The nine parameters in host order: five floats, three choices, the bypass. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace korvane
