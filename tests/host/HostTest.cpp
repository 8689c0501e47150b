// The built plug-in as hosts see it: loaded from its bundle through the
// framework's VST3 and LV2 hosting, then queried, automated, saved, restored
// and run, with nothing of our own code in between.

#include "HostedBundles.h"
#include "Vst3ScanPath.h"

#include <tests/support/MessagePump.h>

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
    explicit HostedPlugin (Format f) : format (f)
    {
        if (format == Format::vst3)
        {
            // Found by scanning a folder that holds another vendor's plug-in
            // as well, and picked by its identity.
            vst3 = std::make_unique<juce::VST3PluginFormat>();
            scanPath = std::make_unique<CrowdedVst3Folder> (builtVst3Bundle());
            juce::OwnedArray<juce::PluginDescription> found;
            scanVst3Folder (*vst3, scanPath->root, found);

            for (auto* description : found)
                if (isKorvane (*description))
                    descriptions.add (new juce::PluginDescription (*description));
        }
        else
        {
           #ifdef KORVANE_LV2_FOLDER
            lv2 = std::make_unique<juce::LV2PluginFormat>();

            for (const auto& uri : lv2->searchPathsForPlugins (juce::FileSearchPath (builtLv2Folder().getFullPathName()), false, false))
                lv2->findAllTypesForFile (descriptions, uri);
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

std::vector<float> sine (double hz, double sampleRate, int numSamples)
{
    std::vector<float> signal ((std::size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        signal[(std::size_t) i] = (float) (0.5 * std::sin (6.283185307179586 * hz * i / sampleRate));

    return signal;
}

/** Frequency from rising zero crossings, interpolated between samples. */
double measureFrequency (const std::vector<float>& signal, std::size_t begin, std::size_t end, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int periods = 0;

    for (std::size_t i = begin + 1; i < end; ++i)
    {
        const auto a = (double) signal[i - 1], b = (double) signal[i];

        if (a < 0.0 && b >= 0.0)
        {
            const auto position = (double) (i - 1) + a / (a - b);
            periods += first >= 0.0 ? 1 : 0;
            first = first < 0.0 ? position : first;
            last = position;
        }
    }

    return periods > 0 ? periods * sampleRate / (last - first) : 0.0;
}

class Hosted : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<HostedPlugin> (GetParam());

        if (plugin->getFormat() == nullptr)
            GTEST_SKIP() << "no " << formatName (GetParam()) << " build";

        ASSERT_EQ (plugin->descriptions.size(), 1) << "the bundle offers exactly one plug-in";
    }

    std::unique_ptr<HostedPlugin> plugin;
};

TEST_P (Hosted, DescriptionAndCapabilities)
{
    const auto& description = *plugin->descriptions[0];
    EXPECT_EQ (description.name, "Korvane");
    EXPECT_EQ (description.manufacturerName, "Velmorin");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 1);
    EXPECT_EQ (description.numOutputChannels, 1);

    if (GetParam() == Format::vst3)
    {
        // The framework's LV2 host fills in neither version nor category.
        EXPECT_EQ (description.version, KORVANE_VERSION);
        EXPECT_EQ (description.category, "Fx|Pitch Shift");
    }

    auto instance = plugin->create (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Korvane");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 1);
    EXPECT_FALSE (instance->acceptsMidi());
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
    for (const auto c : { Case { 48000.0, 7680 }, Case { 44100.0, 7056 } })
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

    if (GetParam() == Format::lv2)
    {
        // The framework's LV2 host adds a bypass of its own (the format has no
        // way to name the plug-in's), lists the plug-in's parameters in its
        // own order and formats numbers itself, so match them by name.
        parameters.removeFirstMatchingValue (instance->getBypassParameter());
        std::sort (parameters.begin(), parameters.end(), [&] (auto* a, auto* b)
        {
            const auto rank = [&] (juce::AudioProcessorParameter* p)
            {
                for (int i = 0; i < 9; ++i)
                    if (p->getName (100) == expected[i].name)
                        return i;
                return 9;
            };
            return rank (a) < rank (b);
        });
    }

    ASSERT_EQ (parameters.size(), 9);

    for (int i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (parameters[i]->getName (100), expected[i].name);
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), GetParam() == Format::vst3 ? expected[i].text : expected[i].lv2Text);
        EXPECT_TRUE (parameters[i]->isAutomatable());
    }

    if (GetParam() == Format::vst3)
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

    // The plug-in's own parameters. In LV2 the host owns the bypass (the
    // format's "enabled" port, which the framework's LV2 client copies into
    // the plug-in's bypass parameter every block), so there the bypass is
    // left out of the round trip.
    const auto ownParameters = [this] (juce::AudioPluginInstance& instance)
    {
        auto parameters = instance.getParameters();

        if (GetParam() == Format::lv2)
        {
            parameters.removeFirstMatchingValue (instance.getBypassParameter());
            parameters.removeIf ([] (auto* p) { return p->getName (100) == "Bypass"; });
        }

        return parameters;
    };

    const auto expectedCount = GetParam() == Format::lv2 ? 8 : 9;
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

    const auto input = sine (225.0, sampleRate, 3 * 48000);
    const auto output = runThrough (*instance, input, 512, false);

    const auto measured = measureFrequency (output, 2 * 48000, 3 * 48000, sampleRate);
    EXPECT_NEAR (measured, 220.0, 0.5);
    EXPECT_NEAR (measureFrequency (input, 2 * 48000, 3 * 48000, sampleRate), 225.0, 0.1) << "the measurement itself";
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
    const auto input = sine (225.0, sampleRate, 40 * 512);

    if (GetParam() == Format::lv2)
    {
        ASSERT_NE (instance->getBypassParameter(), nullptr);
        instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    }

    const auto output = runThrough (*instance, input, 512, GetParam() == Format::vst3);
    pumpMessages (50);
    const auto latency = instance->getLatencySamples();
    ASSERT_EQ (latency, 7680);

    // The fade to the dry signal takes 8 ms from the first bypassed block.
    for (std::size_t i = (std::size_t) latency; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - (std::size_t) latency]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Formats, Hosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& formatInfo) { return formatName (formatInfo.param); });

} // namespace
} // namespace korvane::test
