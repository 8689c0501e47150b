/*
 * Wraps an audio device and its device type so the callback above always sees just the channels
 * chosen at open, in their order, whatever channels the device underneath currently has active.
 * open records the chosen masks, start hooks this object in as the inner device's callback, and
 * audioDeviceAboutToStart turns the masks into index maps (inputSource, outputTarget,
 * unusedOutputs) with scratch buffers sized to the block. Each block the maps route the inner
 * buffers to the outer callback: a missing input reads zeros and a missing output writes to a
 * discard buffer. keepJackChannelsAsChosen puts a wrapped JACK type in the device manager in place
 * of the framework's own.
 */
#include "FixedChannelDevice.h"

#include <algorithm>
#include <utility>

namespace korvane
{

// The base is built before inner, so both names are read from deviceToWrap before it is moved
// from.
FixedChannelDevice::FixedChannelDevice (std::unique_ptr<juce::AudioIODevice> deviceToWrap)
    : AudioIODevice (deviceToWrap->getName(), deviceToWrap->getTypeName()),
      inner (std::move (deviceToWrap))
{
}

FixedChannelDevice::~FixedChannelDevice()
{
    // close stops first, so the outer callback gets audioDeviceStopped before the device
    // underneath closes.
    close();
}

juce::StringArray FixedChannelDevice::getOutputChannelNames()      { return inner->getOutputChannelNames(); }
juce::StringArray FixedChannelDevice::getInputChannelNames()       { return inner->getInputChannelNames(); }
juce::Array<double> FixedChannelDevice::getAvailableSampleRates()  { return inner->getAvailableSampleRates(); }
juce::Array<int> FixedChannelDevice::getAvailableBufferSizes()     { return inner->getAvailableBufferSizes(); }
int FixedChannelDevice::getDefaultBufferSize()                     { return inner->getDefaultBufferSize(); }

juce::String FixedChannelDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                       double sampleRate, int bufferSizeSamples)
{
    close();

    // Only channels the device has: a saved setting may name more.
    chosenInputs = inputChannels;
    // setRange (start, count, false) clears every bit from the channel count upwards: with 2 input
    // names and saved bits 0..3, bits 2..5 are cleared and 0 and 1 stay.
    chosenInputs.setRange (getInputChannelNames().size(), std::max (0, chosenInputs.getHighestBit() + 1), false);
    chosenOutputs = outputChannels;
    chosenOutputs.setRange (getOutputChannelNames().size(), std::max (0, chosenOutputs.getHighestBit() + 1), false);

    // The inner device gets the masks as given; only the copies kept here, which
    // getActive*Channels reports, are trimmed.
    return inner->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
}

void FixedChannelDevice::close()
{
    stop();
    inner->close();
}

bool FixedChannelDevice::isOpen()                  { return inner->isOpen(); }
// Playing means an outer callback is attached, not that the inner device runs.
bool FixedChannelDevice::isPlaying()               { return outer != nullptr; }
juce::String FixedChannelDevice::getLastError()    { return inner->getLastError(); }

void FixedChannelDevice::start (juce::AudioIODeviceCallback* callback)
{
    // Starting with the attached callback again does nothing; another one first stops the current,
    // which thus hears audioDeviceStopped before the new one hears it is about to start.
    if (callback == outer)
        return;

    stop();

    if (callback == nullptr || ! inner->isOpen())
        return;

    // The outer callback is told before the inner device starts; inner->start then calls this
    // object's audioDeviceAboutToStart, which builds the channel maps before the first block.
    callback->audioDeviceAboutToStart (this);
    outer = callback;
    inner->start (this);   // from here the device underneath calls back
}

void FixedChannelDevice::stop()
{
    if (outer == nullptr)
        return;

    inner->stop();   // returns once no callback is running
    // outer is cleared before audioDeviceStopped is called, so isPlaying is already false inside
    // it and a second stop returns at once.
    std::exchange (outer, nullptr)->audioDeviceStopped();
}

int FixedChannelDevice::getCurrentBufferSizeSamples()              { return inner->getCurrentBufferSizeSamples(); }
double FixedChannelDevice::getCurrentSampleRate()                  { return inner->getCurrentSampleRate(); }
int FixedChannelDevice::getCurrentBitDepth()                       { return inner->getCurrentBitDepth(); }
// The chosen masks, trimmed at open, not what the inner device made active.
juce::BigInteger FixedChannelDevice::getActiveOutputChannels() const { return chosenOutputs; }
juce::BigInteger FixedChannelDevice::getActiveInputChannels() const  { return chosenInputs; }
int FixedChannelDevice::getOutputLatencyInSamples()                { return inner->getOutputLatencyInSamples(); }
int FixedChannelDevice::getInputLatencyInSamples()                 { return inner->getInputLatencyInSamples(); }
int FixedChannelDevice::getXRunCount() const noexcept              { return inner->getXRunCount(); }
bool FixedChannelDevice::hasControlPanel() const                   { return inner->hasControlPanel(); }
bool FixedChannelDevice::showControlPanel()                        { return inner->showControlPanel(); }
bool FixedChannelDevice::setAudioPreprocessingEnabled (bool shouldBeEnabled) { return inner->setAudioPreprocessingEnabled (shouldBeEnabled); }

namespace
{
/** For each set bit of `chosen`, its index among the set bits of `active`,
    or -1 where `active` does not have it. */
std::vector<int> indicesAmongActive (const juce::BigInteger& chosen, const juce::BigInteger& active)
{
    std::vector<int> indices;

    // getBitRange (0, bit) holds the bits below bit: chosen {1, 3} with active {0, 1, 3} gives [1,
    // 2], and with active {0, 1} gives [1, -1].
    for (int bit = chosen.findNextSetBit (0); bit >= 0; bit = chosen.findNextSetBit (bit + 1))
        indices.push_back (active[bit] ? active.getBitRange (0, bit).countNumberOfSetBits() : -1);

    return indices;
}
} // namespace

void FixedChannelDevice::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    // Called when this device starts the one underneath, and again each time
    // that one restarts by itself with other active channels.
    const auto active = [] (const juce::BigInteger& bits) { return bits.countNumberOfSetBits(); };
    const auto innerInputs = inner->getActiveInputChannels();
    const auto innerOutputs = inner->getActiveOutputChannels();

    // Entry i is the inner buffer index feeding the outer callback's channel i, or -1 for a chosen
    // channel the inner device lacks.
    inputSource = indicesAmongActive (chosenInputs, innerInputs);
    outputTarget = indicesAmongActive (chosenOutputs, innerOutputs);

    unusedOutputs.clear();
    // Active inner outputs that no chosen output maps to; the outer callback never writes them, so
    // each block clears them.
    for (int k = 0; k < active (innerOutputs); ++k)
        if (std::find (outputTarget.begin(), outputTarget.end(), k) == outputTarget.end())
            unusedOutputs.push_back (k);

    capacity = std::max (inner->getCurrentBufferSizeSamples(), 1);
    inputPointers.assign (inputSource.size(), nullptr);
    outputPointers.assign (outputTarget.size(), nullptr);
    silence.assign ((size_t) capacity, 0.0f);
    discarded.assign (outputTarget.size(), std::vector<float> ((size_t) capacity, 0.0f));
}

void FixedChannelDevice::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                           float* const* outputChannelData, int numOutputChannels,
                                                           int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // A listed channel is cleared only if this block really has it, in case the counts changed
    // since the maps were built.
    for (const auto k : unusedOutputs)
        if (k < numOutputChannels)
            juce::FloatVectorOperations::clear (outputChannelData[k], numSamples);

    if (numSamples > capacity)
    {
        // Longer than the device said its blocks are: nothing to stand in
        // for a missing channel, so the chosen outputs are silent.
        for (const auto k : outputTarget)
            if (k >= 0 && k < numOutputChannels)
                juce::FloatVectorOperations::clear (outputChannelData[k], numSamples);
        return;
    }

    // Missing inputs all share the one zero buffer, which nothing writes.
    for (size_t i = 0; i < inputSource.size(); ++i)
    {
        const auto k = inputSource[i];
        inputPointers[i] = k >= 0 && k < numInputChannels ? inputChannelData[k] : silence.data();
    }

    // Each missing output gets its own scratch buffer, so two channels written by the callback
    // never share memory; what lands there is dropped.
    for (size_t i = 0; i < outputTarget.size(); ++i)
    {
        const auto k = outputTarget[i];
        outputPointers[i] = k >= 0 && k < numOutputChannels ? outputChannelData[k] : discarded[i].data();
    }

    // The outer callback sees exactly as many channels as were chosen, whatever count the inner
    // block has.
    outer->audioDeviceIOCallbackWithContext (inputPointers.data(), (int) inputPointers.size(),
                                             outputPointers.data(), (int) outputPointers.size(),
                                             numSamples, context);
}

void FixedChannelDevice::audioDeviceStopped()
{
    // A restart for a changed connection starts again straight away and is
    // not passed on. A device that stopped because it lost its server (it
    // then has no rate) is: the callback must know it no longer runs.
    if (outer != nullptr && inner->getCurrentSampleRate() <= 0.0)
        std::exchange (outer, nullptr)->audioDeviceStopped();
}

void FixedChannelDevice::audioDeviceError (const juce::String& errorMessage)
{
    // Errors are passed on only while a callback is attached.
    if (outer != nullptr)
        outer->audioDeviceError (errorMessage);
}

//==============================================================================
FixedChannelDeviceType::FixedChannelDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToWrap)
    : AudioIODeviceType (typeToWrap->getTypeName()),
      inner (std::move (typeToWrap))
{
    // Listening to the inner type lets audioDeviceListChanged pass its device-list changes on to
    // this type's own listeners.
    inner->addListener (this);
}

FixedChannelDeviceType::~FixedChannelDeviceType()
{
    inner->removeListener (this);
}

void FixedChannelDeviceType::scanForDevices()                                  { inner->scanForDevices(); }
juce::StringArray FixedChannelDeviceType::getDeviceNames (bool wantInputNames) const { return inner->getDeviceNames (wantInputNames); }
int FixedChannelDeviceType::getDefaultDeviceIndex (bool forInput) const        { return inner->getDefaultDeviceIndex (forInput); }
bool FixedChannelDeviceType::hasSeparateInputsAndOutputs() const               { return inner->hasSeparateInputsAndOutputs(); }
void FixedChannelDeviceType::audioDeviceListChanged()                          { callDeviceChangeListeners(); }

int FixedChannelDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // The inner type knows only its own devices, so a wrapper is unwrapped before the lookup.
    auto* fixed = dynamic_cast<FixedChannelDevice*> (device);
    return inner->getIndexOfDevice (fixed != nullptr ? &fixed->getWrappedDevice() : device, asInput);
}

juce::AudioIODevice* FixedChannelDeviceType::createDevice (const juce::String& outputDeviceName,
                                                           const juce::String& inputDeviceName)
{
    std::unique_ptr<juce::AudioIODevice> device (inner->createDevice (outputDeviceName, inputDeviceName));
    // The inner device's failure to open a device passes through as nullptr.
    return device != nullptr ? new FixedChannelDevice (std::move (device)) : nullptr;
}

//==============================================================================
void keepJackChannelsAsChosen (juce::AudioDeviceManager& manager)
{
    const juce::String jack ("JACK");
    juce::AudioIODeviceType* framework = nullptr;

    // Only an unwrapped JACK type is taken, so a second call finds none and returns without
    // changing anything.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == jack && dynamic_cast<FixedChannelDeviceType*> (type) == nullptr)
            framework = type;

    std::unique_ptr<juce::AudioIODeviceType> fresh (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    if (framework == nullptr || fresh == nullptr)
        return;

    // A new inner type is wrapped rather than the manager's, which must scan before it can list or
    // create devices.
    fresh->scanForDevices();   // the manager scanned the one it made, not this one

    // The setup is read before the device is closed, so the same devices, channels and rate are
    // asked for again.
    const auto reopen = manager.getCurrentAudioDeviceType() == jack && manager.getCurrentAudioDevice() != nullptr;
    const auto setup = manager.getAudioDeviceSetup();

    if (reopen)
        manager.closeAudioDevice();

    manager.removeAudioDeviceType (framework);
    manager.addAudioDeviceType (std::make_unique<FixedChannelDeviceType> (std::move (fresh)));

    if (reopen)
    {
        // Where it fails (the server went away in between) the app is left
        // with no device, as when JACK is not running at its start: the
        // audio settings show the error and offer the devices there are.
        const auto error = manager.setAudioDeviceSetup (setup, true);

        if (error.isNotEmpty())
            juce::Logger::writeToLog ("JACK could not be opened again: " + error);
    }
}

} // namespace korvane
