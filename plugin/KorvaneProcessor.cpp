#include "KorvaneProcessor.h"
#include "BlockRoutine.h"
#include "editor/KorvaneEditor.h"

#include <cmath>
#include <string_view>

namespace korvane
{

namespace
{
    /** The parameter values of a restored tree, checked before they reach the
        parameters: a value that is not a finite number marks the blob as
        damaged (nothing is restored), and finite values are clamped into their
        ranges, as the host's own automation would be. */
    bool sanitiseRestoredValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& store)
    {
        static const juce::Identifier idProperty { "id" }, valueProperty { "value" };

        for (auto child : tree)
        {
            if (! child.hasProperty (idProperty) || ! child.hasProperty (valueProperty))
                continue;

            auto* parameter = store.getParameter (child[idProperty].toString());

            if (parameter == nullptr)
                continue;

            const auto value = static_cast<double> (child[valueProperty]);

            if (! std::isfinite (value))
                return false;

            const auto& range = parameter->getNormalisableRange();
            child.setProperty (valueProperty, juce::jlimit ((double) range.start, (double) range.end, value), nullptr);
        }

        return true;
    }

    /** Whether the XML text nests elements at most maximumDepth deep, judged
        from the tags alone before anything is parsed. The framework's parser
        and the value-tree conversion recurse once per level, so a damaged blob
        nested many thousands deep would overflow the host's stack; a saved
        state is two levels deep. Comments, CDATA sections, processing
        instructions and quoted attribute values are skipped as the parser
        skips them, so nothing inside them can hide real nesting. */
    bool nestingWithin (std::string_view text, int maximumDepth) noexcept
    {
        const auto skipPast = [&text] (std::size_t from, std::string_view terminator)
        {
            const auto found = text.find (terminator, from);
            return found == std::string_view::npos ? text.size() : found + terminator.size();
        };

        int depth = 0;
        std::size_t i = 0;

        while ((i = text.find ('<', i)) != std::string_view::npos)
        {
            const auto rest = text.substr (i);

            if (rest.rfind ("<!--", 0) == 0)
            {
                i = skipPast (i + 4, "-->");
                continue;
            }

            if (rest.rfind ("<![CDATA[", 0) == 0)
            {
                i = skipPast (i + 9, "]]>");
                continue;
            }

            if (rest.rfind ("<?", 0) == 0)
            {
                i = skipPast (i + 2, "?>");
                continue;
            }

            if (rest.rfind ("<!", 0) == 0)
            {
                i = skipPast (i + 2, ">");
                continue;
            }

            // An element tag: find its end outside quoted attribute values.
            const auto closing = rest.size() > 1 && rest[1] == '/';
            auto selfClosing = false;
            auto j = i + 1;

            for (char quote = 0; j < text.size(); ++j)
            {
                const auto c = text[j];

                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                {
                    selfClosing = text[j - 1] == '/';
                    break;
                }
            }

            if (closing)
                depth = std::max (0, depth - 1);
            else if (! selfClosing && ++depth > maximumDepth)
                return false;

            i = j;
        }

        return true;
    }

    /** Whether the XML can be a value tree as the framework writes one: valid
        element and attribute names (the parser lets others through on damaged
        text, and a state holding them would be saved as broken XML), no text
        content (the framework's conversion asserts on it) and no attribute
        given twice (the conversion keeps both, and which one a reader sees
        changes from one save to the next). */
    bool isPlainTree (const juce::XmlElement& element)
    {
        if (! juce::XmlElement::isValidXmlName (element.getTagName()))
            return false;

        juce::StringArray names;

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            if (! juce::XmlElement::isValidXmlName (element.getAttributeName (i)))
                return false;

            names.add (element.getAttributeName (i));
        }

        names.sort (false);

        for (int i = 1; i < names.size(); ++i)
            if (names[i] == names[i - 1])
                return false;

        for (auto* child : element.getChildIterator())
            if (child->isTextElement() || ! isPlainTree (*child))
                return false;

        return true;
    }
} // namespace

KorvaneProcessor::KorvaneProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Mono input", juce::AudioChannelSet::mono(), true)
                          .withOutput ("Mono output", juce::AudioChannelSet::mono(), true)),
      valueTreeState (*this, nullptr, stateType, createParameterLayout())
{
    for (std::size_t k = 0; k < ParameterIds::all.size(); ++k)
        rawParameterValues[k] = valueTreeState.getRawParameterValue (ParameterIds::all[k]);

    for (auto& slot : snapshotSlots)
        slot.store (0.0f);
}

KorvaneProcessor::~KorvaneProcessor() = default;

const juce::String KorvaneProcessor::getName() const
{
    return "Korvane";
}

void KorvaneProcessor::prepareToPlay (double sampleRate, int)
{
    // From here until the end a block arriving on the audio thread outputs
    // silence and keeps away from the engine being rebuilt.
    prepared.exchange (false);

    currentSampleRate = clampHostSampleRate (sampleRate);
    engine.setParameters (getCurrentParameters());
    engine.prepare (currentSampleRate);

    // Hosts re-plan their delay compensation on every latency notification,
    // so an unchanged latency is not reported again.
    if (engine.getOutputDelay() != getLatencySamples())
        setLatencySamples (engine.getOutputDelay());

    resetRequested.exchange (false);
    outputClipped.exchange (false);
    clearAnalysisSlots (snapshotSlots, snapshotSequence);

    prepared.exchange (true);
}

void KorvaneProcessor::releaseResources()
{
    // Nothing is freed: the engine keeps its buffers for the next preparation.
    prepared.exchange (false);
}

void KorvaneProcessor::reset()
{
    resetRequested.exchange (true);
}

void KorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processSamples (buffer, false);
}

void KorvaneProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processSamples (buffer, false);
}

void KorvaneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processSamples (buffer, true);
}

void KorvaneProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processSamples (buffer, true);
}

template <typename Sample>
void KorvaneProcessor::processSamples (juce::AudioBuffer<Sample>& buffer, bool hostBypass) noexcept
{
    const HostBlock<Sample> block { buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), hostBypass };

    const auto clipped = runBlockRoutine (engine, prepared, resetRequested, block,
                                          [this] { return getCurrentParameters(); },
                                          [this] (const AnalysisFrame& frame) { publishAnalysisFrame (frame); });

    if (clipped)
        outputClipped.exchange (true);
}
template void KorvaneProcessor::processSamples<float> (juce::AudioBuffer<float>&, bool) noexcept;
template void KorvaneProcessor::processSamples<double> (juce::AudioBuffer<double>&, bool) noexcept;

double KorvaneProcessor::getTailLengthSeconds() const
{
    return (double) getLatencySamples() / std::max (currentSampleRate, lowestSampleRate);
}

juce::AudioProcessorParameter* KorvaneProcessor::getBypassParameter() const
{
    return valueTreeState.getParameter (ParameterIds::bypass);
}

juce::AudioProcessorEditor* KorvaneProcessor::createEditor()
{
    return new KorvaneEditor (*this);
}

const juce::String KorvaneProcessor::getProgramName (int)
{
    // The framework lists the single program to VST3 hosts, and validators
    // reject a program without a name.
    return "Default";
}

void KorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = valueTreeState.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void KorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The framework's binary-XML wrapper: magic, length, UTF-8 text. The text
    // is checked before it is decoded because the framework's decoder asserts
    // on malformed UTF-8, and a damaged blob is to be ignored, not reported.
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize)
        return;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return;

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (textLength <= 0)
        return;

    const auto available = std::min (sizeInBytes - headerSize, textLength);

    constexpr int deepestAcceptedNesting = 16;

    if (! juce::CharPointer_UTF8::isValidString (bytes + headerSize, available)
        || ! nestingWithin ({ bytes + headerSize, (std::size_t) available }, deepestAcceptedNesting))
        return;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + headerSize, available));

    // Exact match: the framework's hasTagName also accepts another case, and
    // such a root would become the type of every state saved afterwards.
    if (xml == nullptr || xml->getTagName() != valueTreeState.state.getType().toString() || ! isPlainTree (*xml))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || ! sanitiseRestoredValues (tree, valueTreeState))
        return;

    valueTreeState.replaceState (tree);

    // The old analysis history and ramps belong to the old settings.
    resetRequested.exchange (true);
}

bool KorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    return layouts.getMainInputChannelSet() == mono && layouts.getMainOutputChannelSet() == mono;
}

EngineParams KorvaneProcessor::getCurrentParameters() const noexcept
{
    std::array<float, numParameters> live {};

    for (std::size_t k = 0; k < live.size(); ++k)
        live[k] = rawParameterValues[k] != nullptr ? rawParameterValues[k]->load() : 0.0f;

    return engineParamsFromLiveValues (live);
}

AnalysisSnapshot KorvaneProcessor::readAnalysisSnapshot() const noexcept
{
    return korvane::readAnalysisSnapshot (snapshotSlots, snapshotSequence);
}

void KorvaneProcessor::publishAnalysisFrame (const AnalysisFrame& frame) noexcept
{
    korvane::publishAnalysisFrame (snapshotSlots, snapshotSequence, frame);
}

} // namespace korvane

// The framework's plug-in clients call this to make each instance; the
// wrapper owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new korvane::KorvaneProcessor();
}
