#include "KorvaneProcessor.h"
#include "shared/BlockRoutine.h"
#include "StateRestore.h"
#include "editor/KorvaneEditor.h"

#include <algorithm>

namespace korvane
{

KorvaneProcessor::KorvaneProcessor (const Product& productToBe)
    : AudioProcessor (BusesProperties()
                          .withInput ("Mono input", juce::AudioChannelSet::mono(), true)
                          .withOutput ("Mono output", juce::AudioChannelSet::mono(), true)),
      valueTreeState (*this, nullptr, stateType, createParameterLayout()),
      product (productToBe),
      engine (productToBe.engine)
{
    for (std::size_t k = 0; k < ParameterIds::all.size(); ++k)
        rawParameterValues[k] = valueTreeState.getRawParameterValue (ParameterIds::all[k]);

    for (auto& slot : snapshotSlots)
        slot.store (0.0f);
}

KorvaneProcessor::~KorvaneProcessor() = default;

const juce::String KorvaneProcessor::getName() const
{
    return product.name;
}

void KorvaneProcessor::prepareToPlay (double sampleRate, int)
{
    // From here until the end a block arriving on the audio thread outputs
    // silence and keeps away from the engine being rebuilt.
    prepared.exchange (false);

    currentSampleRate = clampSampleRate (sampleRate);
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

void KorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processSamples (buffer, midi, false);
}

void KorvaneProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processSamples (buffer, midi, false);
}

void KorvaneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processSamples (buffer, midi, true);
}

void KorvaneProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processSamples (buffer, midi, true);
}

template <typename Sample>
void KorvaneProcessor::processSamples (juce::AudioBuffer<Sample>& buffer, const juce::MidiBuffer& midi, bool hostBypass) noexcept
{
    const HostBlock<Sample> block { buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), hostBypass };

    const auto clipped = runBlockRoutine (engine, prepared, resetRequested, block,
                                          [this] { return getCurrentParameters(); },
                                          [this] (const AnalysisFrame& frame) { publishAnalysisFrame (frame); },
                                          midi);

    if (clipped)
        outputClipped.exchange (true);
}
template void KorvaneProcessor::processSamples<float> (juce::AudioBuffer<float>&, const juce::MidiBuffer&, bool) noexcept;
template void KorvaneProcessor::processSamples<double> (juce::AudioBuffer<double>&, const juce::MidiBuffer&, bool) noexcept;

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
    auto tree = restoredStateTree (data, sizeInBytes, valueTreeState);

    if (! tree.isValid())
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
// wrapper owns the result. Each product's build says which it is.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
   #if KORVANE_LIVE
    return new korvane::KorvaneProcessor (korvane::korvaneLiveProduct);
   #else
    return new korvane::KorvaneProcessor (korvane::korvaneProduct);
   #endif
}
