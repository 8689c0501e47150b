#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

namespace korvane
{

/** An audio device that shows its callback the channels it was opened with,
    whatever the device underneath makes of them.

    The framework's JACK device counts as active only the ports that are
    connected, and restarts with that set whenever a connection changes. A
    mono app whose input (or output) a user disconnects in the patchbay is
    then handed a layout with no input, or a second one when they connect two,
    which it cannot play: the framework's player asserts and the plug-in runs
    with channels it refuses. Wrapped in this device, the app keeps the one
    input and one output it was opened with: a channel not connected reads
    silence, what is written to one goes nowhere, and a port connected beyond
    the chosen ones is left silent. The device underneath restarting for a
    changed connection is not passed on: the callback sees one continuous run,
    so the plug-in is not prepared again and keeps its state and held notes.

    The audio callback only maps channel pointers: the maps and the buffers
    standing in for missing channels are made when the device (re)starts, on
    the thread that starts it. */
class FixedChannelDevice final : public juce::AudioIODevice,
                                 private juce::AudioIODeviceCallback
{
public:
    explicit FixedChannelDevice (std::unique_ptr<juce::AudioIODevice> deviceToWrap);
    ~FixedChannelDevice() override;

    juce::AudioIODevice& getWrappedDevice() noexcept { return *inner; }

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;
    bool hasControlPanel() const override;
    bool showControlPanel() override;
    bool setAudioPreprocessingEnabled (bool shouldBeEnabled) override;

private:
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;

    std::unique_ptr<juce::AudioIODevice> inner;
    juce::AudioIODeviceCallback* outer = nullptr;
    juce::BigInteger chosenInputs, chosenOutputs;

    // For each chosen channel, its index among the channels the device
    // underneath passes (its active ones), or -1 where it passes none.
    std::vector<int> inputSource, outputTarget;
    // The device's own active outputs that no chosen channel writes.
    std::vector<int> unusedOutputs;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<float> silence;                 // one buffer, read by every missing input
    std::vector<std::vector<float>> discarded;  // one per missing output
    int capacity = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedChannelDevice)
};

/** A device type whose devices are the wrapped type's, each in a
    FixedChannelDevice. It keeps the wrapped type's name, so saved audio
    settings that name it still find it. */
class FixedChannelDeviceType final : public juce::AudioIODeviceType,
                                     private juce::AudioIODeviceType::Listener
{
public:
    explicit FixedChannelDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToWrap);
    ~FixedChannelDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    void audioDeviceListChanged() override;

    std::unique_ptr<juce::AudioIODeviceType> inner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedChannelDeviceType)
};

/** Puts the JACK device type of a device manager in a FixedChannelDeviceType,
    reopening the current device with the same settings when it is JACK's.
    Does nothing where the framework offers no JACK. */
void keepJackChannelsAsChosen (juce::AudioDeviceManager& manager);

} // namespace korvane
