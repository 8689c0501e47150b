// The nine parameters as a host sees them: order, ids, names, ranges,
// defaults, texts, choice lists, snapping, and clamping of restored values.

#include "ProcessorTestSupport.h"

#include <limits>

namespace korvane::test
{
namespace
{
// Each row holds one parameter as a fresh instance shows it to a host. The `defaultText` field is
// the text `getCurrentValueAsText` gives before anything is set.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* defaultText;
    float minimum, maximum, step, defaultValue;
    std::vector<std::string> choices;   // empty for floats and the bypass
};

// Rows are matched to the processor's parameters by index, so their order is the host order; the
// bypass row must stay last because the test below looks for it at index 8.
const std::vector<ExpectedParameter> expectedParameters {
    { "speed",     "Retune speed",      "40.0",  0.0f,   200.0f, 0.1f, 40.0f,  {} },
    { "amount",    "Correction amount", "100.0", 0.0f,   100.0f, 0.1f, 100.0f, {} },
    { "natural",   "Natural sustain",   "50.0",  0.0f,   100.0f, 0.1f, 50.0f,  {} },
    { "reference", "Tuning reference",  "440.0", 430.0f, 450.0f, 0.1f, 440.0f, {} },
    { "output",    "Output",            "0.0",   -12.0f, 12.0f,  0.1f, 0.0f,   {} },
    { "key",       "Key",               "C",     0.0f,   11.0f,  1.0f, 0.0f,
      { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
    { "scale",     "Scale",             "Chromatic", 0.0f, 4.0f, 1.0f, 0.0f,
      { "Chromatic", "Major", "Natural minor", "Major pentatonic", "Minor pentatonic" } },
    { "range",     "Input range",       "Wide: 55-1500 Hz", 0.0f, 3.0f, 1.0f, 0.0f,
      { "Wide: 55-1500 Hz", "Low: 55-300 Hz", "Mid: 80-800 Hz", "High: 130-1500 Hz" } },
    { "bypass",    "Bypass",            "Off",   0.0f,   1.0f,   1.0f, 0.0f,   {} },
};

TEST (Parameters, FreshInstanceShowsTheTableInHostOrder)
{
    KorvaneProcessor processor;
    const auto& parameters = processor.getParameters();
    // An ASSERT here stops the test before the loop could index past the end of the table.
    ASSERT_EQ (parameters.size(), (int) expectedParameters.size());

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& expected = expectedParameters[(std::size_t) index];
        SCOPED_TRACE (expected.id);

        // Every published parameter must be a `RangedAudioParameter`; a failing ASSERT inside the
        // loop ends the whole test, not just this row.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterIndex(), index);
        EXPECT_EQ (parameter->paramID, expected.id);
        // The 100 passed to `getName` is the longest name allowed, so the full name is compared.
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText);
        EXPECT_TRUE (parameter->getLabel().isEmpty());
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_FALSE (parameter->isOrientationInverted());
        EXPECT_EQ (parameter->getVersionHint(), 1);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.minimum);
        EXPECT_FLOAT_EQ (range.end, expected.maximum);
        EXPECT_FLOAT_EQ (range.interval, expected.step);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // The default comes back normalised to 0..1, and `convertFrom0to1` maps it onto the plain
        // range. For example, with skew 1 the reference default 0.5 becomes 430 + 0.5 x 20 = 440.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (liveValue (processor, expected.id), expected.defaultValue);

        // Choice parameters must list their item texts in table order. Any other kind, the bool
        // bypass included, must have an empty list in the table.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            std::vector<std::string> items;

            for (const auto& item : choice->choices)
                items.push_back (item.toStdString());

            EXPECT_EQ (items, expected.choices);
        }
        else
        {
            EXPECT_TRUE (expected.choices.empty());
        }
    }

    // Index 8 must be the bool parameter and the very object the processor hands the host as its
    // bypass.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[8]), nullptr);
    EXPECT_EQ (processor.getBypassParameter(), parameters[8]);
}

TEST (Parameters, HostValuesSnapToTheStep)
{
    // Each case has a requested plain value, the value kept after snapping to the row's step, and
    // the text shown for it. For example, 441.23 with step 0.1 keeps 441.2, and scale 1.6 rounds
    // to index 2, "Natural minor".
    struct Case { const char* id; float requested, stored; const char* text; };
    const Case cases[] {
        { "reference", 441.23f, 441.2f, "441.2" },
        { "output", -11.96f, -12.0f, "-12.0" },
        { "speed", 12.349f, 12.3f, "12.3" },
        { "amount", 99.96f, 100.0f, "100.0" },
        { "natural", 0.04f, 0.0f, "0.0" },
        { "key", 6.4f, 6.0f, "F#" },
        { "scale", 1.6f, 2.0f, "Natural minor" },
        { "range", 3.0f, 3.0f, "High: 130-1500 Hz" },
        { "bypass", 0.7f, 1.0f, "On" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // A new processor for each case keeps one case's value from carrying into the next.
        KorvaneProcessor processor;
        setParameter (processor, c.id, c.requested);
        // The tolerance allows for values like 441.2 that have no exact float form.
        EXPECT_NEAR (liveValue (processor, c.id), c.stored, 1.0e-4f);
        EXPECT_EQ (processor.valueTreeState.getParameter (c.id)->getCurrentValueAsText(), c.text);
    }
}

// Every parameter is moved off its default, so each field of the record can only pass by reading
// its own parameter.
TEST (Parameters, EngineRecordFollowsTheLiveValues)
{
    KorvaneProcessor processor;
    setParameter (processor, "speed", 12.5f);
    setParameter (processor, "amount", 0.1f);
    setParameter (processor, "natural", 77.7f);
    setParameter (processor, "reference", 432.0f);
    setParameter (processor, "output", -6.5f);
    setParameter (processor, "key", 11.0f);
    setParameter (processor, "scale", 4.0f);
    setParameter (processor, "range", 2.0f);
    setParameter (processor, "bypass", 1.0f);

    // The record holds plain units (milliseconds, Hz, dB) for the float parameters and integer
    // indices for the choices.
    const auto params = processor.getCurrentParameters();
    EXPECT_NEAR (params.speedMs, 12.5f, 1.0e-4f);
    EXPECT_NEAR (params.amount, 0.1f, 1.0e-4f);
    EXPECT_NEAR (params.natural, 77.7f, 1.0e-4f);
    EXPECT_NEAR (params.referenceHz, 432.0f, 1.0e-4f);
    EXPECT_NEAR (params.outputDb, -6.5f, 1.0e-4f);
    EXPECT_EQ (params.keyIndex, 11);
    EXPECT_EQ (params.scaleIndex, 4);
    EXPECT_EQ (params.rangeIndex, 2);
    EXPECT_TRUE (params.bypassed);

    // Setting bypass back to 0 checks that the flag also clears, not only that it sets.
    setParameter (processor, "bypass", 0.0f);
    EXPECT_FALSE (processor.getCurrentParameters().bypassed);
}

TEST (Parameters, SharedTableMatchesWhatTheHostSees)
{
    // The editor and the renderer read the table in Parameters.h; it must
    // describe the parameters the processor actually publishes.
    KorvaneProcessor processor;

    for (const auto& info : floatParameters)
    {
        SCOPED_TRACE (info.id);
        auto* parameter = processor.valueTreeState.getParameter (info.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (100), info.name);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), info.defaultValue);
        // The lookup must return the address of this very table entry, not of an equal copy.
        EXPECT_EQ (findFloatParameter (info.id), &info);
    }

    for (const auto& info : choiceParameters)
    {
        SCOPED_TRACE (info.id);
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.valueTreeState.getParameter (info.id));
        ASSERT_NE (parameter, nullptr);
        // The published choices must equal the shared table's items, in the same order.
        EXPECT_EQ (parameter->choices, itemList (info));
        EXPECT_EQ (findChoiceParameter (info.id), &info);
    }

    // Lookups are kind-specific: a choice id in the float lookup, a float id in the choice lookup
    // and an unknown id all give nullptr.
    EXPECT_EQ (findFloatParameter ("key"), nullptr);
    EXPECT_EQ (findChoiceParameter ("speed"), nullptr);
    EXPECT_EQ (findFloatParameter ("nonsense"), nullptr);
}

TEST (Parameters, PlainTableAgreesWithTheFrameworkParameters)
{
    // The LV2 plug-in has no framework parameters: it takes its ranges,
    // defaults and snapping from the plain table. A value a host sends must
    // become the same live value in both formats, or the same settings would
    // sound different in the VST3 and the LV2.
    KorvaneProcessor processor;
    // Equal sizes keep the index k below within range for `getParameters`.
    ASSERT_EQ (processor.getParameters().size(), (int) parameterDefinitions.size());

    // The probes lie far outside every range (±1e9), just off a step (-12.04, 0.04, 99.96), on
    // choice midpoints (0.5, 2.5, 11.49) and on range edges. This lets clamping and rounding be
    // compared in each parameter.
    const float probes[] { -1.0e9f, -13.0f, -12.04f, -0.04f, 0.0f, 0.04f, 0.26f, 0.5f, 0.7f, 1.0f, 1.5f, 2.5f, 6.4f,
                           11.49f, 12.35f, 40.0f, 99.96f, 100.0f, 199.95f, 431.7f, 441.23f, 449.96f, 1.0e9f };

    for (std::size_t k = 0; k < parameterDefinitions.size(); ++k)
    {
        const auto& definition = parameterDefinitions[k];
        SCOPED_TRACE (definition.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[(int) k]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->paramID, definition.id);
        EXPECT_EQ (parameter->getName (100), definition.name);
        // Range ends and defaults are compared with exact equality rather than FLOAT_EQ, so the
        // two sources must agree bit for bit.
        EXPECT_EQ (parameter->getNormalisableRange().start, definition.minimum);
        EXPECT_EQ (parameter->getNormalisableRange().end, definition.maximum);
        EXPECT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), definition.defaultValue);
        // A NaN sent to the plain table must fall back to the parameter's default.
        EXPECT_EQ (definition.legalValue (std::numeric_limits<float>::quiet_NaN()), definition.defaultValue);

        for (const auto value : probes)
        {
            // The probe goes through the framework's normalisation just as a host value would. The
            // live value it produces must then equal the table's `legalValue` for that same probe.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            EXPECT_EQ (liveValue (processor, definition.id), definition.legalValue (value)) << "set to " << value;
        }

        if (definition.kind == ParameterDefinition::Kind::choice)
        {
            ASSERT_NE (findChoiceParameter (definition.id), nullptr);
            // For choice rows, the plain table's items must also match the shared choice table.
            EXPECT_EQ (itemList (*findChoiceParameter (definition.id)), juce::StringArray (definition.items, definition.numItems));
        }
    }
}

TEST (Parameters, RangeTextsNameTheDetectorsLimits)
{
    // The table's texts are checked at compile time by namesRangeLimits; here
    // the check itself, so a check that passes everything cannot hide a text
    // that no longer names its range.
    struct Case
    {
        // The text being checked.
        const char* text;
        // The limits the text should name.
        RangeLimits limits;
        // Whether `namesRangeLimits` should accept it.
        bool names;
    };

    // Each rejected case differs from an accepted form in exactly one respect, so a check that
    // ignores that respect fails here.
    const Case cases[] {
        { "Wide: 55-1500 Hz", { lowestDetectableHz, highestDetectableHz }, true },
        { "Mid: 80-800 Hz", { 80.0, 800.0 }, true },
        { "Mid: 80-800 Hz", { 80.0, 801.0 }, false },   // the highest differs
        { "Low: 56-300 Hz", { 55.0, 300.0 }, false },   // the lowest differs
        { "Low: 55-300Hz", { 55.0, 300.0 }, false },    // no space before the unit
        { "Low: 55-300 Hz ", { 55.0, 300.0 }, false },  // something after the unit
        { "Low 55-300 Hz", { 55.0, 300.0 }, false },    // no name
        { "Low: 55 300 Hz", { 55.0, 300.0 }, false },   // no dash
        { "Low: -300 Hz", { 55.0, 300.0 }, false },     // no lowest
        { ": 55-300 Hz", { 55.0, 300.0 }, false },      // an empty name
    };

    for (const auto& c : cases)
        EXPECT_EQ (namesRangeLimits (c.text, c.limits), c.names) << c.text;

    // Every entry of the range choices must name the limits that `RangeLimits::forIndex` gives for
    // its own index.
    for (std::size_t i = 0; i < rangeChoices.size(); ++i)
        EXPECT_TRUE (namesRangeLimits (rangeChoices[i], RangeLimits::forIndex ((std::int32_t) i))) << rangeChoices[i];
}
} // namespace
} // namespace korvane::test
