#pragma once

#include "shared/AnalysisSnapshot.h"
#include "Parameters.h"
#include "shared/Product.h"

#include <CorrectionEngine.h>
#include <SampleLimits.h>
#include <JuceHeader.h>

#include <array>
#include <atomic>

namespace korvane
{

/** The processor the host drives, in either product: one mono input, one mono
    output, a MIDI input whose held notes replace the key and scale, nine
    parameters, a fixed latency (ceil(0.16 s x rate) in Korvane, at most 3 ms in Korvane Live) and a saved state that is
    nothing but the parameter values.

    Threads: the block routine runs on the host's audio thread and takes no
    lock and allocates nothing; prepare, release, reset requests and state
    save/restore come from the host's other threads; the editor reads
    getCurrentParameters, readAnalysisSnapshot and outputClipped from the
    message thread. Everything shared is atomic. */
class KorvaneProcessor final : public juce::AudioProcessor
{
public:
    /** One instance of a product (Korvane unless told otherwise). */
    explicit KorvaneProcessor (const Product& productToBe = korvaneProduct);
    ~KorvaneProcessor() override;

    const Product& getProduct() const noexcept { return product; }

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    bool supportsDoublePrecisionProcessing() const override { return true; }

    /** The reported latency in seconds (the delayed dry signal is the tail). */
    double getTailLengthSeconds() const override;

    /** Notes played or written over MIDI choose the permitted notes while held. */
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }

    /** Asks the audio thread to reset the engine at its next block; any thread. */
    void reset() override;

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The live parameter values as the engine's record (never with the host's
        bypass). Any thread; each value is one atomic load. */
    EngineParams getCurrentParameters() const noexcept;

    /** The newest consistent set of published analysis values, or the zero
        snapshot. Any thread, never blocks. */
    AnalysisSnapshot readAnalysisSnapshot() const noexcept;

    /** Publishes one frame's values to readAnalysisSnapshot. Called by the
        block routine on the audio thread for every finished analysis frame;
        public so a test can put known values in front of the editor. Only one
        thread may publish at a time. */
    void publishAnalysisFrame (const AnalysisFrame& frame) noexcept;

    /** The engine, for inspection by tests and tools. Its state belongs to the
        audio thread: read it only while no block is being processed. */
    const CorrectionEngine& getEngine() const noexcept { return engine; }

    /** The parameter store (value-tree type "KorvaneState"). */
    juce::AudioProcessorValueTreeState valueTreeState;

    /** Set by the audio thread when an output sample reaches magnitude 1.0;
        the editor takes it with exchange (false). */
    std::atomic<bool> outputClipped { false };

private:
    template <typename Sample>
    void processSamples (juce::AudioBuffer<Sample>& buffer, const juce::MidiBuffer& midi, bool hostBypass) noexcept;

    const Product& product;
    CorrectionEngine engine;
    std::array<std::atomic<float>*, ParameterIds::all.size()> rawParameterValues {};
    SnapshotSlots snapshotSlots {};
    SnapshotSequence snapshotSequence { 0 };
    std::atomic<bool> prepared { false };
    std::atomic<bool> resetRequested { false };
    double currentSampleRate = defaultSampleRate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneProcessor)
};

} // namespace korvane
