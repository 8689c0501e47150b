#pragma once

// The one table of the plug-in's nine parameters: ids, names, ranges, steps,
// defaults, units and choice lists, as plain data. The framework's parameter
// layout, the editor, the command-line tools, the LV2 plug-in and the LV2
// description written at build time all read it from here, so no two of
// them can disagree about a parameter. No framework header on purpose: the
// LV2 plug-in and the description generator are built without the framework.

#include <engine/EngineTypes.h>
#include <engine/RangeLimits.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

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

    /** Host order, which is also the order the shells latch the live values
        in. The one place the order is stated: everything else that walks the
        parameters, or reads a live value, finds it here by id. */
    inline constexpr std::array<const char*, 9> all { speed, amount, natural, reference, output, key, scale, range, bypass };
} // namespace ParameterIds

inline constexpr std::size_t numParameters = ParameterIds::all.size();

/** A parameter's position in host order; numParameters for an unknown id. */
constexpr std::size_t parameterIndex (std::string_view id) noexcept
{
    for (std::size_t k = 0; k < numParameters; ++k)
        if (id == ParameterIds::all[k])
            return k;

    return numParameters;
}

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
    const char* unit;   // for texts and the LV2 description; the VST3 host sees no unit label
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

/** Whether a range's choice text names the detector's limits for it, as
    "<name>: <lowest>-<highest> Hz" in whole hertz. The texts are what hosts
    show and sessions hold, so they are written out; this keeps them true to
    the limits the detector applies. */
constexpr bool namesRangeLimits (std::string_view text, RangeLimits limits) noexcept
{
    const auto colon = text.find (": ");

    if (colon == std::string_view::npos || colon == 0)
        return false;

    auto rest = text.substr (colon + 2);

    // A whole number in decimal digits, or -1 where there is none.
    auto readHertz = [&rest]
    {
        double hertz = 0.0;
        auto digits = 0;

        for (; ! rest.empty() && rest.front() >= '0' && rest.front() <= '9' && digits < 9; ++digits)
        {
            hertz = hertz * 10.0 + (rest.front() - '0');
            rest.remove_prefix (1);
        }

        return digits > 0 ? hertz : -1.0;
    };

    const auto lowest = readHertz();

    if (rest.empty() || rest.front() != '-')
        return false;

    rest.remove_prefix (1);
    const auto highest = readHertz();
    return lowest == limits.lowestHz && highest == limits.highestHz && rest == " Hz";
}

static_assert ([]
{
    for (std::size_t i = 0; i < rangeChoices.size(); ++i)
        if (! namesRangeLimits (rangeChoices[i], RangeLimits::forIndex ((std::int32_t) i)))
            return false;

    // As many ranges as texts: an index past the last text is the last range.
    return RangeLimits::clampIndex ((std::int32_t) rangeChoices.size()) == (std::int32_t) rangeChoices.size() - 1;
}(), "each range choice text must name the detector's limits for that range");

/** A choice parameter; its live value is the item index as a float, default index 0. */
struct ChoiceParameterInfo
{
    const char* id;
    const char* name;
    const char* const* items;
    int numItems;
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
constexpr const FloatParameterInfo* findFloatParameter (std::string_view id) noexcept
{
    for (const auto& info : floatParameters)
        if (id == info.id)
            return &info;

    return nullptr;
}

/** Looks a choice parameter up by id; nullptr if it is not one. */
constexpr const ChoiceParameterInfo* findChoiceParameter (std::string_view id) noexcept
{
    for (const auto& info : choiceParameters)
        if (id == info.id)
            return &info;

    return nullptr;
}

/** Any of the nine parameters seen the same way, for code that walks all of
    them in host order (the LV2 plug-in and its description). */
struct ParameterDefinition
{
    enum class Kind { continuous, choice, toggle };

    const char* id;
    const char* name;
    Kind kind;
    float minimum;
    float maximum;
    float step;           // 0.1 for the continuous ones, 1 otherwise
    float defaultValue;
    const char* unit;     // "" where there is none
    const char* const* items = nullptr;
    int numItems = 0;

    /** The value a parameter of this kind would hold after being set to
        value, as the framework's parameters store it: clamped to the range,
        snapped to the step (start + step * floor ((v - start) / step + 0.5),
        in float), a choice rounded to the nearest item (halves to even), a
        toggle on from 0.5. A NaN, which no parameter can hold, gives the
        default. */
    float legalValue (float value) const noexcept
    {
        if (std::isnan (value))
            return defaultValue;

        if (kind == Kind::toggle)
            return value >= 0.5f ? 1.0f : 0.0f;

        if (kind == Kind::continuous && value > minimum && value < maximum)
            value = minimum + step * std::floor ((value - minimum) / step + 0.5f);
        else if (kind == Kind::choice && value > minimum && value < maximum)
            value = std::nearbyint (value);

        return value <= minimum ? minimum : (value >= maximum ? maximum : value);
    }
};

namespace detail
{
    /** A parameter's position in host order, found by id at compile time (an
        unknown id does not compile), so the audio thread indexes and never
        searches. */
    struct LivePosition
    {
        consteval LivePosition (const char* id) : index (parameterIndex (id))
        {
            if (index >= numParameters)
                throw "unknown parameter id";
        }

        std::size_t index;
    };

    constexpr ParameterDefinition makeParameterDefinition (std::string_view id) noexcept
    {
        for (const auto& info : floatParameters)
            if (id == info.id)
                return { info.id, info.name, ParameterDefinition::Kind::continuous, info.minimum, info.maximum,
                         info.step, info.defaultValue, info.unit };

        for (const auto& info : choiceParameters)
            if (id == info.id)
                return { info.id, info.name, ParameterDefinition::Kind::choice, 0.0f, (float) (info.numItems - 1),
                         1.0f, 0.0f, "", info.items, info.numItems };

        return { ParameterIds::bypass, bypassName, ParameterDefinition::Kind::toggle, 0.0f, 1.0f,
                 1.0f, bypassDefault ? 1.0f : 0.0f, "" };
    }

    constexpr std::array<ParameterDefinition, numParameters> makeParameterDefinitions() noexcept
    {
        std::array<ParameterDefinition, numParameters> definitions {};

        for (std::size_t k = 0; k < numParameters; ++k)
            definitions[k] = makeParameterDefinition (ParameterIds::all[k]);

        return definitions;
    }
} // namespace detail

/** The nine parameters in host order. */
inline constexpr std::array<ParameterDefinition, numParameters> parameterDefinitions = detail::makeParameterDefinitions();

static_assert ([] {
    // Every id of the host order is described once, by its own table entry.
    for (std::size_t k = 0; k < numParameters; ++k)
        if (std::string_view (parameterDefinitions[k].id) != ParameterIds::all[k])
            return false;

    return floatParameters.size() + choiceParameters.size() + 1 == numParameters;
}(), "every parameter id needs exactly one entry in the float or choice table, or is the bypass");

/** The nine live values (in host order) as the engine's record: the floats as
    they are, the choices truncated toward zero, the bypass on above 0.5. A
    non-finite choice value from a misbehaving host maps to the first item
    instead of undefined behaviour in the conversion. */
inline EngineParams engineParamsFromLiveValues (const std::array<float, numParameters>& live) noexcept
{
    const auto value = [&live] (detail::LivePosition at) noexcept { return live[at.index]; };

    const auto itemIndex = [&value] (detail::LivePosition at) noexcept
    {
        const auto v = value (at);
        return std::isfinite (v) ? (std::int32_t) std::clamp (v, -1000.0f, 1000.0f) : 0;
    };

    EngineParams params;
    params.speedMs = value (ParameterIds::speed);
    params.amount = value (ParameterIds::amount);
    params.natural = value (ParameterIds::natural);
    params.referenceHz = value (ParameterIds::reference);
    params.outputDb = value (ParameterIds::output);
    params.keyIndex = itemIndex (ParameterIds::key);
    params.scaleIndex = itemIndex (ParameterIds::scale);
    params.rangeIndex = itemIndex (ParameterIds::range);
    params.bypassed = value (ParameterIds::bypass) > 0.5f;
    return params;
}

} // namespace korvane
