// Feeds arbitrary bytes to the processor's state restore, as a host handing
// back a damaged or foreign project would, and checks what must hold for
// any input: no crash, no framework assertion, a blob the validation refuses
// changes nothing, a tree it accepts is the processor's own type with finite
// values in range, every parameter finite and in its range, a restored state
// that survives its own save and restore, and finite audio from the next
// block.
//
// Built with libFuzzer (clang) for the fuzzing stage, and with an ordinary
// main over the seed corpus for the regular test run.

#include <plugin/KorvaneProcessor.h>
#include <plugin/StateRestore.h>
#include <tests/support/KnownFrameworkAssertions.h>
#include <tests/support/Signals.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

/** The checks the framework's XML parser makes on the text it is reading
    (attribute and element names, the declared encoding). They fire inside the
    parser on damaged text; release builds carry on, and the restore then
    refuses the blob like any other damaged one. Every other assertion is a
    fault. Told by the condition asserted, so a framework update that moves
    them does not turn them into faults. */
bool isParserInputCheck (const juce::String& assertionMessage)
{
    static const std::vector<korvane::test::KnownFrameworkAssertion> parserInputChecks {
        { "juce_XmlElement.cpp", "jassert (isValidXmlName (name));", "XmlElement::XmlAttributeNode::XmlAttributeNode (String::CharPointerType" },
        { "juce_XmlElement.cpp", "jassert (isValidXmlName (tagName));", "XmlElement::XmlElement (String::CharPointerType" },
        { "juce_XmlDocument.cpp", "jassert (encoding.isEmpty() || encoding.startsWithIgnoreCase (\"utf-\"));", "XmlDocument::parseHeader()" },
    };

    return korvane::test::isKnownFrameworkAssertion (assertionMessage.toStdString(), parserInputChecks);
}

namespace
{
/** Turns the framework's assertions into aborts, so the fuzzer records the
    input instead of printing a line and carrying on. Assertions are logged
    through here because the fuzzing build sets JUCE_LOG_ASSERTIONS. */
struct AbortOnAssertion final : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure") && ! isParserInputCheck (message))
        {
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
            std::abort();
        }
    }
};

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzzing: %s\n", what);
        std::abort();
    }
}

struct Harness
{
    Harness()
    {
        juce::Logger::setCurrentLogger (&logger);
        processor.prepareToPlay (48000.0, 64);
    }

    ~Harness() { juce::Logger::setCurrentLogger (nullptr); }

    void checkParameters()
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            check (ranged != nullptr, "parameter without a range");
            const auto value = processor.valueTreeState.getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();
            check (std::isfinite (value) && value >= range.start && value <= range.end, "parameter outside its range");
        }
    }

    std::vector<float> parameterValues()
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    /** What the validation makes of the blob, checked on its own. */
    bool checkValidation (const std::uint8_t* data, int size)
    {
        const auto tree = korvane::restoredStateTree (data, size, processor.valueTreeState);

        if (! tree.isValid())
            return false;

        check (tree.getType() == processor.valueTreeState.state.getType(), "accepted a tree of another type");

        for (const auto& child : tree)
        {
            if (auto* parameter = processor.valueTreeState.getParameter (child["id"].toString()); parameter != nullptr && child.hasProperty ("value"))
            {
                const auto value = static_cast<double> (child["value"]);
                const auto& range = parameter->getNormalisableRange();
                check (std::isfinite (value) && value >= range.start && value <= range.end, "accepted a value outside its range");
            }
        }

        return true;
    }

    void run (const std::uint8_t* data, std::size_t size)
    {
        const auto clippedSize = (int) std::min<std::size_t> (size, 1u << 20);
        const auto accepted = checkValidation (data, clippedSize);
        const auto valuesBefore = parameterValues();

        processor.setStateInformation (data, clippedSize);
        checkParameters();

        if (! accepted)
            check (parameterValues() == valuesBefore, "a refused blob changed a parameter");

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto before = parameterValues();

        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        for (int i = 0; i < processor.getParameters().size(); ++i)
            check (processor.getParameters()[i]->getValue() == before[(std::size_t) i], "saved state did not restore");

        const auto tone = korvane::test::sine<float> (225.0, 48000.0, 64);
        juce::AudioBuffer<float> buffer (1, 64);
        buffer.copyFrom (0, 0, tone.data(), 64);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int i = 0; i < 64; ++i)
            check (std::isfinite (buffer.getSample (0, i)), "non-finite output");
    }

    AbortOnAssertion logger;
    juce::ScopedJuceInitialiser_GUI framework;
    korvane::KorvaneProcessor processor;
};

Harness& harness()
{
    static Harness instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    harness().run (data, size);
    return 0;
}
