// The built plug-in as hosts see it: loaded from its bundle through the
// framework's VST3 and LV2 hosting, then queried, automated, saved, restored
// and run, with nothing of our own code in between.

#include "HostedBundles.h"
#include "Lv2ScanPath.h"
#include "Vst3ScanPath.h"

#include <tests/support/Measurements.h>
#include <tests/support/MessagePump.h>
#include <tests/support/Signals.h>

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace korvane::test
{
namespace
{
enum class Format { vst3, lv2 };

std::string formatName (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

/** The plug-in loaded as a host would load it. */
class HostedPlugin
{
public:
    explicit HostedPlugin (Format f, ProductKind kind = ProductKind::korvane)
        : format (f), product (hostedProduct (kind))
    {
        if (format == Format::vst3)
        {
            // Found by scanning a folder that holds another vendor's plug-in
            // as well, and picked by its identity.
            vst3 = std::make_unique<juce::VST3PluginFormat>();
            scanPath = std::make_unique<CrowdedVst3Folder> (builtVst3Bundle (kind));
            juce::OwnedArray<juce::PluginDescription> found;
            scanVst3Folder (*vst3, scanPath->root, found);

            for (auto* description : found)
                if (isKorvane (*description, product.codes))
                    descriptions.add (new juce::PluginDescription (*description));
        }
        else
        {
           #ifdef KORVANE_LV2_FOLDER
            // The host lists the plug-ins of every bundle it knows, the
            // system's too: the product is the one with its URI.
            lv2 = std::make_unique<juce::LV2PluginFormat>();
            findKorvaneLv2 (*lv2, scanLv2Folder (*lv2, builtLv2Folder (kind)), descriptions, product.lv2Uri);
           #endif
        }
    }

    juce::AudioPluginFormat* getFormat() const
    {
        return format == Format::vst3 ? static_cast<juce::AudioPluginFormat*> (vst3.get()) : lv2.get();
    }

    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate, int blockSize) const
    {
        juce::String error;
        auto instance = getFormat()->createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    Format format;
    const HostedProduct& product;
    std::unique_ptr<CrowdedVst3Folder> scanPath;
    std::unique_ptr<juce::VST3PluginFormat> vst3;
    std::unique_ptr<juce::LV2PluginFormat> lv2;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

/** Prepares the instance and lets the host's message loop apply the latency
    the plug-in reports (the framework's VST3 host does that asynchronously). */
void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
    pumpMessages (100);
}

std::vector<float> runThrough (juce::AudioPluginInstance& instance, const std::vector<float>& input, int blockSize, bool hostBypass)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (std::max (1, std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels())), blockSize);
    juce::MidiBuffer midi;

    for (std::size_t start = 0; start + (std::size_t) blockSize <= input.size(); start += (std::size_t) blockSize)
    {
        buffer.clear();

        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, input[start + (std::size_t) i]);

        if (hostBypass)
            instance.processBlockBypassed (buffer, midi);
        else
            instance.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
            output[start + (std::size_t) i] = buffer.getSample (0, i);
    }

    return output;
}

/** Every hosting test runs for each format of each product. */
class Hosted : public ::testing::TestWithParam<std::tuple<Format, ProductKind>>
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<HostedPlugin> (format(), std::get<1> (GetParam()));

        if (plugin->getFormat() == nullptr)
            GTEST_SKIP() << "no " << formatName (format()) << " build";

        ASSERT_EQ (plugin->descriptions.size(), 1) << "the bundle offers exactly one plug-in";
    }

    Format format() const { return std::get<0> (GetParam()); }
    const HostedProduct& product() const { return plugin->product; }
    int latencyAt (double rate) const { return product().latencyAt (rate); }

    std::unique_ptr<HostedPlugin> plugin;
};

TEST_P (Hosted, DescriptionAndCapabilities)
{
    const auto& description = *plugin->descriptions[0];
    EXPECT_EQ (description.name, product().name);
    EXPECT_EQ (description.manufacturerName, "Velmorin");
    EXPECT_FALSE (description.isInstrument);

    // The framework 8 describes a VST3 bundle from its module information,
    // which holds no channel counts: there only the instance's description
    // says them (checked below).
    if (JUCE_MAJOR_VERSION < 8 || format() != Format::vst3)
    {
        EXPECT_EQ (description.numInputChannels, 1);
        EXPECT_EQ (description.numOutputChannels, 1);
    }

    if (format() == Format::vst3)
    {
        // The framework's LV2 host fills in neither version nor category.
        EXPECT_EQ (description.version, KORVANE_VERSION);
        EXPECT_EQ (description.category, "Fx|Pitch Shift");
    }

    auto instance = plugin->create (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), product().name);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 1);
    EXPECT_EQ (instance->getPluginDescription().numInputChannels, 1);
    EXPECT_EQ (instance->getPluginDescription().numOutputChannels, 1);
    EXPECT_TRUE (instance->acceptsMidi()) << "notes to correct to come in over MIDI";
    EXPECT_FALSE (instance->producesMidi());

    const auto stereo = juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout stereoLayout;
    stereoLayout.inputBuses.add (stereo);
    stereoLayout.outputBuses.add (stereo);
    EXPECT_FALSE (instance->setBusesLayout (stereoLayout));
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 1);
}

TEST_P (Hosted, ReportsTheLatencyOfTheRate)
{
    auto instance = plugin->create (48000.0, 512);
    ASSERT_NE (instance, nullptr);

    struct Case { double sampleRate; int latency; };
    for (const auto c : { Case { 48000.0, latencyAt (48000.0) }, Case { 44100.0, latencyAt (44100.0) } })
    {
        instance->releaseResources();
        prepare (*instance, c.sampleRate, 512);

        // Some hosts only learn the latency from a processed block.
        runThrough (*instance, std::vector<float> (512), 512, false);
        pumpMessages (100);
        EXPECT_EQ (instance->getLatencySamples(), c.latency) << c.sampleRate << " Hz";
    }
}

TEST_P (Hosted, NineParametersInOrderWithTheirTexts)
{
    auto instance = plugin->create (48000.0, 512);
    ASSERT_NE (instance, nullptr);

    struct Expected { const char* name; const char* text; const char* lv2Text; };
    const Expected expected[] {
        { "Retune speed", "40.0", "40" }, { "Correction amount", "100.0", "100" }, { "Natural sustain", "50.0", "50" },
        { "Tuning reference", "440.0", "440" }, { "Output", "0.0", "0" }, { "Key", "C", "C" },
        { "Scale", "Chromatic", "Chromatic" }, { "Input range", "Wide: 55-1500 Hz", "Wide: 55-1500 Hz" },
        { "Bypass", "Off", "Off" },
    };

    auto parameters = instance->getParameters();

    if (format() == Format::lv2)
    {
        // The host's bypass is the format's "enabled" port, a tenth control
        // after the nine. The host formats numbers itself from the port's
        // value (a control port carries no text), hence "40" for "40.0".
        auto* hostBypass = instance->getBypassParameter();
        ASSERT_NE (hostBypass, nullptr);
        ASSERT_EQ (parameters.size(), 10);
        EXPECT_EQ (parameters.getLast(), hostBypass);
        EXPECT_FALSE (hostBypass->getValue() > 0.5f) << "the host's bypass starts off";
        parameters.removeFirstMatchingValue (hostBypass);
    }

    ASSERT_EQ (parameters.size(), 9);

    for (int i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (parameters[i]->getName (100), expected[i].name);
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), format() == Format::vst3 ? expected[i].text : expected[i].lv2Text);
        EXPECT_TRUE (parameters[i]->isAutomatable());
    }

    if (format() == Format::vst3)
    {
        EXPECT_EQ (instance->getBypassParameter(), parameters[8]) << "the host's bypass is the plug-in's own";
    }
}

TEST_P (Hosted, StateRoundTrip)
{
    auto source = plugin->create (48000.0, 512);
    auto target = plugin->create (48000.0, 512);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    // Parameter changes and restored values travel with the audio in some
    // formats (LV2), so both instances run a block after each step.
    const auto settle = [] (juce::AudioPluginInstance& instance)
    {
        runThrough (instance, std::vector<float> (512), 512, false);
        pumpMessages (50);
    };

    prepare (*source, 48000.0, 512);
    prepare (*target, 48000.0, 512);

    // The plug-in's nine parameters, its own Bypass included. In LV2 the
    // host's bypass is a separate control (the format's "enabled" port) and
    // not part of the plug-in's settings.
    const auto ownParameters = [this] (juce::AudioPluginInstance& instance)
    {
        auto parameters = instance.getParameters();

        if (format() == Format::lv2)
            parameters.removeFirstMatchingValue (instance.getBypassParameter());

        return parameters;
    };

    const auto expectedCount = 9;
    const auto sourceParameters = ownParameters (*source);
    const auto targetParameters = ownParameters (*target);
    ASSERT_EQ (sourceParameters.size(), expectedCount);
    ASSERT_EQ (targetParameters.size(), expectedCount);

    // Normalised settings that are legal values of each parameter, by name
    // because hosts may list the parameters in their own order.
    const std::map<juce::String, float> settings {
        { "Retune speed", 0.25f }, { "Correction amount", 0.5f }, { "Natural sustain", 0.0f },
        { "Tuning reference", 1.0f }, { "Output", 0.75f }, { "Key", 7.0f / 11.0f }, { "Scale", 0.5f },
        { "Input range", 1.0f / 3.0f }, { "Bypass", 1.0f },
    };

    for (auto* parameter : sourceParameters)
        parameter->setValueNotifyingHost (settings.at (parameter->getName (100)));

    settle (*source);
    juce::MemoryBlock state;
    source->getStateInformation (state);
    target->setStateInformation (state.getData(), (int) state.getSize());
    settle (*target);

    for (int i = 0; i < targetParameters.size(); ++i)
    {
        SCOPED_TRACE (sourceParameters[i]->getName (100));
        EXPECT_NEAR (sourceParameters[i]->getValue(), settings.at (sourceParameters[i]->getName (100)), 1.0e-3f) << "the source took the setting";
        EXPECT_NEAR (targetParameters[i]->getValue(), sourceParameters[i]->getValue(), 1.0e-4f);
        EXPECT_EQ (targetParameters[i]->getCurrentValueAsText(), sourceParameters[i]->getCurrentValueAsText());
    }
}

TEST_P (Hosted, CorrectsA225HzSineTo220Hz)
{
    constexpr double sampleRate = 48000.0;
    auto instance = plugin->create (sampleRate, 512);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, sampleRate, 512);

    const auto input = sine<float> (225.0, sampleRate, 3 * 48000);
    const auto output = runThrough (*instance, input, 512, false);

    const auto measured = measureFrequency (output, sampleRate, 2 * 48000, 3 * 48000);
    EXPECT_NEAR (measured, 220.0, 0.5);
    EXPECT_NEAR (measureFrequency (input, sampleRate, 2 * 48000, 3 * 48000), 225.0, 0.1) << "the measurement itself";
}

TEST_P (Hosted, HostBypassGivesTheDelayedInput)
{
    constexpr double sampleRate = 48000.0;
    auto instance = plugin->create (sampleRate, 512);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, sampleRate, 512);

    // The VST3 host bypasses through processBlockBypassed, which the framework
    // turns into the plug-in's bypass parameter; the LV2 host through its
    // bypass parameter (the format's "enabled" port).
    const auto input = sine<float> (225.0, sampleRate, 40 * 512);

    if (format() == Format::lv2)
    {
        ASSERT_NE (instance->getBypassParameter(), nullptr);
        instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    }

    const auto output = runThrough (*instance, input, 512, format() == Format::vst3);
    pumpMessages (50);
    const auto latency = instance->getLatencySamples();
    ASSERT_EQ (latency, latencyAt (sampleRate));

    // The fade to the dry signal takes 8 ms from the first bypassed block.
    for (std::size_t i = (std::size_t) latency; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - (std::size_t) latency]) << "sample " << i;
}

TEST_P (Hosted, OwnBypassControlGivesTheDelayedInput)
{
    // The plug-in's Bypass as a user sets it among the controls, with the
    // host's bypass left alone: the input delayed by exactly the latency.
    constexpr double sampleRate = 48000.0;
    auto instance = plugin->create (sampleRate, 512);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, sampleRate, 512);

    auto parameters = instance->getParameters();

    if (format() == Format::lv2)
        parameters.removeFirstMatchingValue (instance->getBypassParameter());

    ASSERT_EQ (parameters.size(), 9);
    auto* bypass = parameters[8];
    ASSERT_EQ (bypass->getName (100), "Bypass");
    bypass->setValueNotifyingHost (1.0f);

    const auto input = sine<float> (225.0, sampleRate, 40 * 512);
    const auto output = runThrough (*instance, input, 512, false);
    pumpMessages (50);
    const auto latency = instance->getLatencySamples();
    ASSERT_EQ (latency, latencyAt (sampleRate));

    EXPECT_EQ (bypass->getValue(), 1.0f) << "the control keeps what the user set";
    EXPECT_EQ (bypass->getCurrentValueAsText(), "On");

    if (format() == Format::lv2)
    {
        EXPECT_EQ (instance->getBypassParameter()->getValue(), 0.0f) << "the host's bypass stays off";
    }

    for (std::size_t i = (std::size_t) latency; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - (std::size_t) latency]) << "sample " << i;
}

TEST_P (Hosted, NotesGivenOverMidiChooseTheTarget)
{
    // Hard tuning, key C chromatic: without MIDI a sung note goes to the
    // nearest semitone; while notes are held over MIDI it goes to the nearest
    // of their pitch classes. Each case is a sung line (1 s pieces), MIDI
    // messages at input samples, and what the output holds over stretches of
    // the input timeline (seconds).
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr std::size_t second = 48000;

    struct Message { std::size_t sample; std::vector<std::uint8_t> bytes; };
    struct Expect { double from, to, hz; };
    struct Case
    {
        const char* label;
        std::vector<double> sung;           // Hz of each 1 s piece
        std::vector<Message> midi;
        std::vector<Expect> expected;
        std::size_t resetAt = 0;            // a host reset before this sample, 0 for none
        bool needsControllers = false;      // VST3 carries no controller messages
    };

    // The framework's LV2 host has no reset (LV2's is deactivate and
    // activate, which the module's own tests cover); VST3 carries notes but
    // no controller messages.
    const auto applies = [this] (const Case& c)
    {
        return format() == Format::vst3 ? ! c.needsControllers : c.resetAt == 0;
    };

    const std::vector<Case> cases {
        { "one held note", { 225.0, 225.0 }, { { 0, { 0x90, 58, 100 } } }, { { 0.3, 1.9, 233.08 } } },
        { "two held notes permit both", { 203.0, 250.0 }, { { 0, { 0x90, 55, 100 } }, { 0, { 0x91, 60, 90 } } },
          { { 0.3, 0.9, 196.00 }, { 1.3, 1.9, 261.63 } } },
        { "a note held across a sung note change", { 225.0, 240.0 }, { { 0, { 0x90, 58, 100 } } },
          { { 0.3, 0.9, 233.08 }, { 1.3, 1.9, 233.08 } } },
        { "note-on in the middle of a block", { 225.0, 225.0 }, { { second + blockSize / 2, { 0x90, 58, 100 } } },
          { { 0.3, 0.9, 220.0 }, { 1.3, 1.9, 233.08 } } },
        { "note-on at the last sample of a block", { 225.0, 225.0 }, { { 94 * blockSize - 1, { 0x90, 58, 100 } } },
          { { 0.3, 0.9, 220.0 }, { 1.3, 1.9, 233.08 } } },
        { "note-off before note-on in one block", { 225.0, 225.0 },
          { { 0, { 0x90, 58, 100 } }, { 94 * blockSize + 100, { 0x80, 58, 0 } }, { 94 * blockSize + 300, { 0x90, 56, 100 } } },
          { { 0.3, 0.9, 233.08 }, { 1.3, 1.9, 207.65 } } },
        { "note-on with velocity 0 ends the note", { 225.0, 225.0 }, { { 0, { 0x90, 58, 100 } }, { second, { 0x90, 58, 0 } } },
          { { 0.3, 0.9, 233.08 }, { 1.3, 1.9, 220.0 } } },
        { "all notes off", { 225.0, 225.0 }, { { 0, { 0x90, 58, 100 } }, { 0, { 0x90, 56, 100 } }, { second, { 0xB0, 123, 0 } } },
          { { 0.3, 0.9, 233.08 }, { 1.3, 1.9, 220.0 } }, 0, true },
        { "a reset lets go of held notes", { 225.0, 225.0 }, { { 0, { 0x90, 58, 100 } } },
          { { 0.3, 0.8, 233.08 }, { 1.4, 1.9, 220.0 } }, second },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        if (! applies (c))
            continue;

        auto instance = plugin->create (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        prepare (*instance, sampleRate, blockSize);
        ASSERT_TRUE (instance->acceptsMidi());

        for (auto* parameter : instance->getParameters())
            if (parameter->getName (100) == "Retune speed" || parameter->getName (100) == "Natural sustain")
                parameter->setValueNotifyingHost (0.0f);

        std::vector<float> input;
        for (const auto hz : c.sung)
        {
            const auto piece = sine<float> (hz, sampleRate, second, 0.5, input.size());
            input.insert (input.end(), piece.begin(), piece.end());
        }

        // Then silence, whole blocks of it, until the last sung sample is out.
        input.resize ((input.size() + (std::size_t) latencyAt (sampleRate) + 2 * blockSize) / blockSize * blockSize, 0.0f);

        std::vector<float> output (input.size());
        juce::AudioBuffer<float> buffer (1, blockSize);
        juce::MidiBuffer midi;
        auto message = c.midi.begin();

        for (std::size_t start = 0; start + blockSize <= input.size(); start += blockSize)
        {
            if (c.resetAt != 0 && start == c.resetAt / blockSize * blockSize)
            {
                instance->reset();
                pumpMessages (10);
            }

            midi.clear();
            for (; message != c.midi.end() && message->sample < start + blockSize; ++message)
                midi.addEvent (message->bytes.data(), (int) message->bytes.size(), (int) (message->sample - start));

            std::copy_n (input.begin() + (std::ptrdiff_t) start, blockSize, buffer.getWritePointer (0));
            instance->processBlock (buffer, midi);
            std::copy_n (buffer.getReadPointer (0), blockSize, output.begin() + (std::ptrdiff_t) start);
        }

        const auto latency = (std::size_t) instance->getLatencySamples();
        ASSERT_EQ (latency, (std::size_t) latencyAt (sampleRate));

        for (const auto& e : c.expected)
        {
            const auto from = (std::size_t) (e.from * sampleRate) + latency;
            const auto to = (std::size_t) (e.to * sampleRate) + latency;
            EXPECT_NEAR (measureFrequency (output, sampleRate, from, to), e.hz, 0.5) << e.from << " s to " << e.to << " s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, Hosted,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2),
                                              ::testing::Values (ProductKind::korvane, ProductKind::live)),
                          [] (const auto& testInfo)
                          {
                              return (std::get<1> (testInfo.param) == ProductKind::live ? "Live" : "Korvane")
                                     + formatName (std::get<0> (testInfo.param));
                          });

#ifdef KORVANE_LV2_FOLDER
TEST (Formats, Vst3AndLv2GiveTheSameSamples)
{
    // One engine, one parameter table and one block routine behind both
    // formats: the same settings and input must give the same output, to
    // float rounding, whichever format the host loads.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;

    for (const auto kind : { ProductKind::korvane, ProductKind::live })
    {
        SCOPED_TRACE (hostedProduct (kind).name);
        const HostedPlugin vst3 (Format::vst3, kind), lv2 (Format::lv2, kind);
        ASSERT_EQ (vst3.descriptions.size(), 1);
        ASSERT_EQ (lv2.descriptions.size(), 1);

        // Normalised values that are legal values of each parameter in both hosts.
        const std::map<juce::String, float> settings {
            { "Retune speed", 0.1f }, { "Correction amount", 1.0f }, { "Natural sustain", 0.2f },
            { "Tuning reference", 0.5f }, { "Output", 0.625f }, { "Key", 7.0f / 11.0f }, { "Scale", 0.5f },
            { "Input range", 1.0f / 3.0f }, { "Bypass", 0.0f },
        };

        // 225 Hz with its octave, so the grains have a shape to match.
        std::vector<float> input (3 * 48000);

        for (std::size_t i = 0; i < input.size(); ++i)
        {
            const auto phase = 6.283185307179586 * 225.0 * (double) i / sampleRate;
            input[i] = (float) (0.4 * std::sin (phase) + 0.1 * std::sin (2.0 * phase));
        }

        std::vector<float> outputs[2];

        for (const auto* hosted : { &vst3, &lv2 })
        {
            auto instance = hosted->create (sampleRate, blockSize);
            ASSERT_NE (instance, nullptr);
            auto parameters = instance->getParameters();

            if (hosted->format == Format::lv2)
                parameters.removeFirstMatchingValue (instance->getBypassParameter());

            ASSERT_EQ (parameters.size(), 9);

            // Set after preparing: the framework's LV2 host makes a new instance
            // in prepareToPlay from the values the old one last ran with.
            prepare (*instance, sampleRate, blockSize);

            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (settings.at (parameter->getName (100)));

            outputs[hosted == &lv2 ? 1 : 0] = runThrough (*instance, input, blockSize, false);
        }

        ASSERT_EQ (outputs[0].size(), outputs[1].size());
        float largestDifference = 0.0f, largestSample = 0.0f;
        std::size_t firstDifference = outputs[0].size();

        // The two hosts hand the settings over differently: the framework's LV2
        // host makes its instance with them, while the VST3 processor starts
        // from its defaults and ramps its mix and gain to them over 8 ms. Once
        // the ramps have settled at the output (the latency plus 8 ms), the
        // samples must agree; at 3 ms of latency the ramps reach the output.
        const auto settled = (std::size_t) hostedProduct (kind).latencyAt (sampleRate) + (std::size_t) (0.008 * sampleRate) + 1;

        for (std::size_t i = settled; i < outputs[0].size(); ++i)
        {
            const auto difference = std::abs (outputs[0][i] - outputs[1][i]);
            firstDifference = difference > 1.0e-6f ? std::min (firstDifference, i) : firstDifference;
            largestDifference = std::max (largestDifference, difference);
            largestSample = std::max (largestSample, std::abs (outputs[0][i]));
        }

        EXPECT_LE (largestDifference, 1.0e-6f) << "first at sample " << firstDifference;

        // And the settings took effect: G natural minor has A, so 225 Hz goes to
        // 220 Hz, 3 dB louder than the input.
        const auto inputPeak = *std::max_element (input.begin(), input.end());
        EXPECT_NEAR (largestSample / inputPeak, std::pow (10.0f, 3.0f / 20.0f), 0.05f);
        EXPECT_NEAR (measureFrequency (outputs[0], sampleRate, 2 * 48000, 3 * 48000), 220.0, 0.5);
    }
}
#endif

} // namespace
} // namespace korvane::test
