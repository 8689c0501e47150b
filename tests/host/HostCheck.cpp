// The host check: drives a built VST3 module of one of the products (Korvane
// or Korvane Live) through the framework's VST3 hosting, the way a host
// application would, and reports every check on its own line followed by a
// "N passed, N failed" summary. The Windows host (windows/host, run under
// Wine) is this and a main(); on Linux the hosting test program runs the same
// commands, so a state saved by one build can be loaded by the other without
// compiling the framework once more.
//
//   check      MODULE PRODUCT            identity, buses, latency, parameters, audio, state
//   save-state MODULE FILE PRODUCT       writes the plug-in's own state blob after setting known values
//   load-state MODULE FILE PRODUCT       restores such a blob and checks the values arrived
//   editor     MODULE PNG [SEC] PRODUCT  opens the editor in a window, captures it, closes it
//
// PRODUCT is what the module must be: --name NAME --latency SECONDS --codes
// CODES, e.g. --name "Korvane Live" --latency 0.003 --codes Vlm1Krv7 (the
// name hosts list, the latency before rounding up to whole samples, and the
// manufacturer and plug-in codes the VST3 class id derives from). The two
// products' checks are the same otherwise: one parameter table, state format
// and editor.
//
// MODULE is the .vst3 bundle folder on Linux; on Windows it must be the DLL
// inside it (Contents\x86_64-win\<Name>.vst3): the framework's Windows host
// calls LoadLibrary on whatever path it is given.
//
// The state files hold the component state exactly as the module writes it
// for a host's project, so a file written by one build of the module and read
// by another shows the two builds share one state format.
#include "HostCheck.h"
#include "HostedAudio.h"
#include "Vst3ClassId.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <iterator>
#include <vector>

#if JUCE_WINDOWS
 #include "WindowsSupport.h"
#endif

namespace
{
//==============================================================================
class Report
{
public:
    void expect (bool condition, const juce::String& label, const juce::String& detail = {})
    {
        if (condition)
        {
            ++passed;
            std::cout << "ok   " << label << "\n";
        }
        else
        {
            ++failed;
            std::cout << "FAIL " << label << (detail.isEmpty() ? juce::String() : ": " + detail) << "\n";
        }
        std::cout.flush();
    }

    template <typename Value>
    void expectEqual (const Value& actual, const Value& expected, const juce::String& label)
    {
        expect (actual == expected, label, "got '" + juce::String (actual) + "', expected '" + juce::String (expected) + "'");
    }

    void expectNear (double actual, double expected, double tolerance, const juce::String& label)
    {
        expect (std::abs (actual - expected) <= tolerance, label,
                "got " + juce::String (actual, 6) + ", expected " + juce::String (expected, 6) + " +/- " + juce::String (tolerance));
    }

    int finish() const
    {
        std::cout << passed << " passed, " << failed << " failed" << std::endl;
        return failed == 0 && passed > 0 ? 0 : 1;
    }

    bool hasFailures() const noexcept { return failed > 0; }

private:
    int passed = 0, failed = 0;
};

//==============================================================================
// What a host must see. Names and texts as the module publishes them.
struct ParameterExpectation
{
    const char* name;
    const char* defaultText;
    float rangeStart, rangeEnd;   // the denormalised range (choices: 0 .. items - 1)
    float savedValue;             // a non-default value used by the state checks
    const char* savedText;
};

const ParameterExpectation expectedParameters[] = {
    { "Retune speed",      "40.0",             0.0f,   200.0f, 12.3f,  "12.3" },
    { "Correction amount", "100.0",            0.0f,   100.0f, 87.5f,  "87.5" },
    { "Natural sustain",   "50.0",             0.0f,   100.0f, 20.0f,  "20.0" },
    { "Tuning reference",  "440.0",            430.0f, 450.0f, 432.0f, "432.0" },
    { "Output",            "0.0",              -12.0f, 12.0f,  -3.5f,  "-3.5" },
    { "Key",               "C",                0.0f,   11.0f,  9.0f,   "A" },
    { "Scale",             "Chromatic",        0.0f,   4.0f,   2.0f,   "Natural minor" },
    { "Input range",       "Wide: 55-1500 Hz", 0.0f,   3.0f,   2.0f,   "Mid: 80-800 Hz" },
    { "Bypass",            "Off",              0.0f,   1.0f,   1.0f,   "On" },
};
constexpr int numExpectedParameters = (int) std::size (expectedParameters);
constexpr int bypassIndex = 8;

constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

/** The product the module must be, from the command line. */
struct Product
{
    juce::String name;        // what hosts list, the version resource's product name
    double latencySeconds;    // the reported latency is this rounded up to whole samples
    juce::String codes;       // manufacturer and plug-in codes, "Vlm1Krv6"

    int latencyAt (double rate) const { return (int) std::ceil (latencySeconds * rate); }
    int uniqueId() const { return korvane::test::vst3UniqueIdFromCodes (codes.toRawUTF8()); }
    juce::String bundleName() const { return name.removeCharacters (" ") + ".vst3"; }
};

//==============================================================================
struct LoadedModule
{
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

juce::File fileFromArgument (const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

/** True when the module offers exactly one plug-in and it is the product's:
    its class id is the one the product's codes give, so a module of the
    other product is not taken for it. */
bool findModule (LoadedModule& module, const juce::String& path, const Product& product)
{
    module.formats.addFormat (new juce::VST3PluginFormat());
    module.formats.getFormat (0)->findAllTypesForFile (module.descriptions, fileFromArgument (path).getFullPathName());
    return module.descriptions.size() == 1 && module.descriptions[0]->uniqueId == product.uniqueId();
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (Report& report, LoadedModule& module, const juce::String& label)
{
    juce::String error;
    auto instance = module.descriptions.size() == 1
                        ? module.formats.createPluginInstance (*module.descriptions[0], hostRate, hostBlock, error)
                        : nullptr;
    report.expect (instance != nullptr, label, error);
    return instance;
}

/** Runs the message loop: the module reports latency changes and runs its
    timers through it, and the host applies them asynchronously. */
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void prepare (juce::AudioPluginInstance& instance, double rate)
{
    instance.setPlayConfigDetails (1, 1, rate, hostBlock);
    instance.prepareToPlay (rate, hostBlock);
    pump (300);
}

float normalised (const ParameterExpectation& p, float value)
{
    return (value - p.rangeStart) / (p.rangeEnd - p.rangeStart);
}

void setSavedValues (juce::AudioPluginInstance& instance)
{
    const auto& parameters = instance.getParameters();

    for (int i = 0; i < numExpectedParameters && i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (normalised (expectedParameters[i], expectedParameters[i].savedValue));
}

void expectTexts (Report& report, juce::AudioPluginInstance& instance, bool savedValues, const juce::String& context)
{
    const auto& parameters = instance.getParameters();

    for (int i = 0; i < numExpectedParameters && i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        report.expectEqual (parameters[i]->getCurrentValueAsText(),
                            juce::String (savedValues ? expected.savedText : expected.defaultText),
                            context + ": text of '" + expected.name + "'");
    }
}

//==============================================================================
/** The component state inside the host's state: what a host stores in its project. */
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    juce::MemoryBlock componentState;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            componentState.fromBase64Encoding (component->getAllSubText());

    return componentState;
}

void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
{
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (hostState, blob);
    instance.setStateInformation (blob.getData(), (int) blob.getSize());
    pump (100);
}

/** The processor's own blob at the start of a component state: "VC2!", the
    XML length L, L bytes of XML, a zero byte. The framework's VST3 wrapper may
    append data of its own after it. */
std::unique_ptr<juce::XmlElement> parseProcessorBlob (Report& report, const juce::MemoryBlock& state, const juce::String& context)
{
    const auto* bytes = static_cast<const juce::uint8*> (state.getData());
    const auto size = state.getSize();

    report.expect (size > 9 && std::memcmp (bytes, "VC2!", 4) == 0, context + ": state starts with VC2!");
    if (size <= 9 || std::memcmp (bytes, "VC2!", 4) != 0)
        return {};

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const bool lengthFits = length > 0 && 9 + length <= size;
    report.expect (lengthFits && bytes[8 + length] == 0, context + ": XML length field and closing zero byte",
                   "length " + juce::String ((juce::int64) length) + " in " + juce::String ((juce::int64) size) + " bytes");
    if (! lengthFits)
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length));
    report.expect (xml != nullptr && xml->hasTagName ("KorvaneState"), context + ": root element is KorvaneState");

    if (xml != nullptr)
    {
        int params = 0;
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            params += child->hasAttribute ("id") && child->hasAttribute ("value") ? 1 : 0;
        report.expectEqual (params, numExpectedParameters, context + ": PARAM children with id and value");
    }

    return xml;
}

//==============================================================================
// Signal measurement.

std::vector<float> sine (double hz, int numSamples, int startIndex = 0)
{
    return korvane::test::sine<float> (hz, hostRate, (std::size_t) numSamples, 0.5, (std::size_t) startIndex);
}

std::vector<float> process (juce::AudioPluginInstance& instance, const std::vector<float>& input, bool hostBypass)
{
    return korvane::hosting::runThrough (instance, input, hostBlock, hostBypass);
}

double measureHz (const std::vector<float>& x, size_t from, size_t to)
{
    return korvane::test::measureFrequency (x, hostRate, from, to);
}

/** Largest difference between output[i] and the input 'latency' samples
    earlier, from sample 'from' on (input before the stream's start counts as 0). */
double largestDifferenceFromDelayedInput (const std::vector<float>& input, const std::vector<float>& output, size_t from, int latency)
{
    double worst = 0.0;
    for (size_t i = from; i < output.size(); ++i)
    {
        const auto delayed = i >= (size_t) latency ? input[i - (size_t) latency] : 0.0f;
        worst = std::max (worst, (double) std::abs (output[i] - delayed));
    }
    return worst;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

//==============================================================================
void checkIdentity (Report& report, const juce::PluginDescription& d, const Product& product)
{
    report.expectEqual (d.pluginFormatName, juce::String ("VST3"), "format");
    report.expectEqual (d.name, product.name, "plug-in name");
    report.expectEqual (d.uniqueId, product.uniqueId(), "class id from the codes " + product.codes);
    report.expectEqual (d.manufacturerName, juce::String ("Velmorin"), "vendor");
    report.expectEqual (d.version, juce::String (KORVANE_VERSION), "version");
    report.expectEqual (d.category, juce::String ("Fx|Pitch Shift"), "category");
    report.expect (! d.isInstrument, "not an instrument");
    report.expectEqual (d.numInputChannels, 1, "input channels in the description");
    report.expectEqual (d.numOutputChannels, 1, "output channels in the description");
}

void checkBuses (Report& report, juce::AudioPluginInstance& instance)
{
    using Set = juce::AudioChannelSet;
    report.expectEqual (instance.getBusCount (true), 1, "one input bus");
    report.expectEqual (instance.getBusCount (false), 1, "one output bus");

    if (instance.getBusCount (true) == 1 && instance.getBusCount (false) == 1)
    {
        report.expectEqual (instance.getBus (true, 0)->getName(), juce::String ("Mono input"), "input bus name");
        report.expectEqual (instance.getBus (false, 0)->getName(), juce::String ("Mono output"), "output bus name");
        report.expect (instance.getBus (true, 0)->getCurrentLayout() == Set::mono(), "input bus is mono");
        report.expect (instance.getBus (false, 0)->getCurrentLayout() == Set::mono(), "output bus is mono");
    }

    struct LayoutCase
    {
        Set in, out;
        bool accepted;
        const char* label;
    };

    const LayoutCase cases[] = {
        { Set::mono(), Set::mono(), true, "mono in, mono out accepted" },
        { Set::stereo(), Set::stereo(), false, "stereo in, stereo out refused" },
        { Set::mono(), Set::stereo(), false, "mono in, stereo out refused" },
        { Set::stereo(), Set::mono(), false, "stereo in, mono out refused" },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        report.expect (instance.checkBusesLayoutSupported (layout) == c.accepted, c.label);
    }

    report.expect (instance.getBus (true, 0)->getCurrentLayout() == Set::mono()
                       && instance.getBus (false, 0)->getCurrentLayout() == Set::mono(),
                   "layout still mono after the queries");
}

void checkCapabilities (Report& report, juce::AudioPluginInstance& instance)
{
    report.expect (instance.acceptsMidi(), "a MIDI input (notes to correct to)");
    report.expect (! instance.producesMidi(), "no MIDI output");
    report.expect (instance.supportsDoublePrecisionProcessing(), "double precision supported");
    report.expect (instance.hasEditor(), "has an editor");
}

void checkParameters (Report& report, juce::AudioPluginInstance& instance)
{
    const auto& parameters = instance.getParameters();
    report.expectEqual (parameters.size(), numExpectedParameters, "parameter count");

    for (int i = 0; i < numExpectedParameters && i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* parameter = parameters[i];
        report.expectEqual (parameter->getName (64), juce::String (expected.name), "name of parameter " + juce::String (i));
        report.expect (parameter->isAutomatable(), juce::String (expected.name) + " is automatable");
        report.expectEqual (parameter->getLabel(), juce::String(), juce::String (expected.name) + " has no unit label");
    }

    expectTexts (report, instance, false, "fresh instance");

    report.expect (parameters.size() > bypassIndex && instance.getBypassParameter() == parameters[bypassIndex],
                   "host bypass is the 'Bypass' parameter");
}

/** The latency at two rates, ending prepared at the host's rate. Both
    products round their time up to whole samples: Korvane 7056 and 7680,
    Korvane Live 133 and 144. */
void checkLatency (Report& report, juce::AudioPluginInstance& instance, const Product& product)
{
    for (const auto rate : { 44100.0, hostRate })
    {
        instance.releaseResources();
        prepare (instance, rate);
        const auto label = "at " + juce::String (rate, 0) + " Hz";
        report.expectEqual (instance.getLatencySamples(), product.latencyAt (rate), "latency " + label);
        report.expectNear (instance.getTailLengthSeconds(), product.latencySeconds, 1.0 / rate, "tail " + label);
    }
}

/** A 225 Hz sine, with the default settings (C chromatic), must leave at the
    nearest note, A3 = 220 Hz; with the host's bypass the output is the input
    delayed by exactly the reported latency. */
void checkAudio (Report& report, juce::AudioPluginInstance& instance, const Product& product)
{
    const auto latency = product.latencyAt (hostRate);
    const int seconds = 3;
    const auto input = sine (225.0, seconds * (int) hostRate);
    const auto output = process (instance, input, false);

    const auto tailStart = (size_t) (2 * hostRate);
    report.expectNear (measureHz (output, tailStart, output.size()), 220.0, 1.0, "225 Hz comes out at 220 Hz");
    report.expectNear (juce::Decibels::gainToDecibels (rms (output, tailStart, output.size())),
                       juce::Decibels::gainToDecibels (rms (input, tailStart, input.size())), 1.5,
                       "corrected level matches the input level");

    // Host bypass, continuing the same stream: after the 8 ms crossfade the
    // output is the input from exactly one latency earlier, at unity gain.
    const int bypassSamples = (int) hostRate;
    const auto bypassInput = sine (225.0, bypassSamples, (int) input.size());
    const auto bypassOutput = process (instance, bypassInput, true);

    std::vector<float> stream (input), streamOutput (output);
    stream.insert (stream.end(), bypassInput.begin(), bypassInput.end());
    streamOutput.insert (streamOutput.end(), bypassOutput.begin(), bypassOutput.end());

    const auto settle = input.size() + 2 * hostBlock;
    const auto worst = largestDifferenceFromDelayedInput (stream, streamOutput, settle, latency);

    report.expect (worst <= 1.0e-6, "host bypass outputs the input delayed by " + juce::String (latency) + " samples",
                   "largest difference " + juce::String (worst, 8));
    report.expect (instance.getBypassParameter() != nullptr && instance.getBypassParameter()->getValue() > 0.5f,
                   "host bypass switched the 'Bypass' parameter on");

    // Back from bypass, processing goes on and stays finite.
    const auto after = process (instance, sine (225.0, hostBlock * 8), false);
    report.expect (std::all_of (after.begin(), after.end(), [] (float v) { return std::isfinite (v); }),
                   "output finite after leaving bypass");
}

void checkStateRoundTrip (Report& report, LoadedModule& module, juce::AudioPluginInstance& source)
{
    setSavedValues (source);
    pump (100);
    expectTexts (report, source, true, "values set by the host");

    const auto saved = componentStateOf (source);
    parseProcessorBlob (report, saved, "saved state");

    auto target = createInstance (report, module, "second instance created");
    if (target == nullptr)
        return;

    prepare (*target, hostRate);
    restoreComponentState (*target, saved);
    expectTexts (report, *target, true, "restored instance");

    const auto resaved = componentStateOf (*target);
    report.expect (resaved == saved, "state saved again by the restored instance is identical",
                   juce::String ((juce::int64) resaved.getSize()) + " vs " + juce::String ((juce::int64) saved.getSize()) + " bytes");

    const auto output = process (*target, sine (225.0, hostBlock * 16), false);
    report.expect (std::all_of (output.begin(), output.end(), [] (float v) { return std::isfinite (v); }),
                   "restored instance processes");
}

#if JUCE_WINDOWS
/** What Explorer shows under the DLL's properties. */
void checkVersionResource (Report& report, const juce::String& modulePath, const Product& product)
{
    const auto version = readVersionResource (fileFromArgument (modulePath).getFullPathName());
    // The resource's fixed fields have four numbers; the project version three.
    const auto fixedVersion = juce::String (KORVANE_VERSION) + ".0";
    report.expectEqual (version.fixedFileVersion, fixedVersion, "fixed file version");
    report.expectEqual (version.fixedProductVersion, fixedVersion, "fixed product version");
    report.expectEqual (version.fileVersion, juce::String (KORVANE_VERSION), "file version text");
    report.expectEqual (version.productVersion, juce::String (KORVANE_VERSION), "product version text");
    report.expectEqual (version.companyName, juce::String ("Velmorin"), "company name");
    report.expectEqual (version.productName, product.name, "product name");
    report.expectEqual (version.fileDescription, product.name, "file description");
    report.expectEqual (version.internalName, product.name, "internal name");
    report.expectEqual (version.originalFilename, product.bundleName(), "original file name");
}
#endif

//==============================================================================
int runChecks (const juce::String& modulePath, const Product& product)
{
    Report report;
    LoadedModule module;

    const auto found = findModule (module, modulePath, product);
    report.expect (found, "module offers exactly one plug-in, " + product.name,
                   juce::String (module.descriptions.size()) + " found in " + modulePath
                       + (module.descriptions.size() == 1 ? ": " + module.descriptions[0]->name : juce::String()));
    if (module.descriptions.size() != 1)
        return report.finish();

    checkIdentity (report, *module.descriptions[0], product);
   #if JUCE_WINDOWS
    checkVersionResource (report, modulePath, product);
   #endif

    auto instance = createInstance (report, module, "instance created");
    if (instance == nullptr)
        return report.finish();

    checkBuses (report, *instance);
    checkCapabilities (report, *instance);
    checkParameters (report, *instance);
    checkLatency (report, *instance, product);
    checkAudio (report, *instance, product);
    checkStateRoundTrip (report, module, *instance);

    instance->releaseResources();
    instance.reset();
    return report.finish();
}

int saveState (const juce::String& modulePath, const juce::String& statePath, const Product& product)
{
    Report report;
    LoadedModule module;
    report.expect (findModule (module, modulePath, product), product.name + " module found");
    auto instance = report.hasFailures() ? nullptr : createInstance (report, module, "instance created");
    if (instance == nullptr)
        return report.finish();

    prepare (*instance, hostRate);
    setSavedValues (*instance);
    pump (100);
    expectTexts (report, *instance, true, "values set by the host");

    const auto state = componentStateOf (*instance);
    parseProcessorBlob (report, state, "saved state");
    report.expect (fileFromArgument (statePath).replaceWithData (state.getData(), state.getSize()), "state written to " + statePath);
    return report.finish();
}

int loadState (const juce::String& modulePath, const juce::String& statePath, const Product& product)
{
    Report report;
    LoadedModule module;
    juce::MemoryBlock state;

    report.expect (fileFromArgument (statePath).loadFileAsData (state) && state.getSize() > 0, "state read from " + statePath);
    report.expect (findModule (module, modulePath, product), product.name + " module found");
    auto instance = report.hasFailures() ? nullptr : createInstance (report, module, "instance created");
    if (instance == nullptr)
        return report.finish();

    parseProcessorBlob (report, state, "foreign state");
    prepare (*instance, hostRate);
    expectTexts (report, *instance, false, "before loading");
    restoreComponentState (*instance, state);
    expectTexts (report, *instance, true, "after loading");

    // The loaded state has 'Bypass' on: from the first block the output is
    // the input delayed by the latency, which only holds if the values reached
    // the processor and not just the host's view of the parameters.
    const auto input = sine (225.0, (int) hostRate / 2);
    const auto worst = largestDifferenceFromDelayedInput (input, process (*instance, input, false), 0, product.latencyAt (hostRate));
    report.expect (worst <= 1.0e-6, "loaded bypass drives the audio: output is the delayed input",
                   "largest difference " + juce::String (worst, 8));
    return report.finish();
}

//==============================================================================
/** Share of pixels close to a colour, per channel within the tolerance. */
double shareNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    juce::int64 near = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            near += std::abs (c.getRed() - colour.getRed()) <= tolerance
                    && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                    && std::abs (c.getBlue() - colour.getBlue()) <= tolerance;
        }

    return (double) near / (double) std::max (1, image.getWidth() * image.getHeight());
}

int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return 0;

    const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixelsB (b, juce::Image::BitmapData::readOnly);
    int different = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            different += pixelsA.getPixelColour (x, y) != pixelsB.getPixelColour (x, y);

    return different;
}

int distinctColours (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<juce::uint32> seen;

    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            seen.push_back (pixels.getPixelColour (x, y).getARGB() | 0xff000000u);

    std::sort (seen.begin(), seen.end());
    return (int) (std::unique (seen.begin(), seen.end()) - seen.begin());
}

int runEditor (const juce::String& modulePath, const juce::String& pngPath, double seconds, const Product& product)
{
    Report report;
    LoadedModule module;
    report.expect (findModule (module, modulePath, product), product.name + " module found");
    auto instance = report.hasFailures() ? nullptr : createInstance (report, module, "instance created");
    if (instance == nullptr)
        return report.finish();

    prepare (*instance, hostRate);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    report.expect (editor != nullptr, "editor created");
    if (editor == nullptr)
        return report.finish();

    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    editor->toFront (false);

    juce::Image earlier, captured;
    auto capture = [&editor] (juce::Image& destination)
    {
       #if JUCE_WINDOWS
        auto* peer = editor->getPeer();
        if (peer == nullptr)
            return false;

        repaintWindowNow (peer->getNativeHandle());
        pump (50);
        return captureWindowToImage (peer->getNativeHandle(), destination);
       #else
        destination = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        return destination.isValid();
       #endif
    };

    // Feed audio in real time while the editor's refresh timer runs, so it
    // has a note and a history to show; capture half-way and at the end.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    bool capturedEarlier = false;
    std::vector<float> output;
    for (int block = 0; juce::Time::getMillisecondCounterHiRes() < start + seconds * 1000.0; ++block)
    {
        const auto processed = process (*instance, sine (225.0, hostBlock, block * hostBlock), false);
        output.insert (output.end(), processed.begin(), processed.end());
        const auto due = start + (block + 1) * hostBlock * 1000.0 / hostRate;
        pump (juce::jmax (1, (int) (due - juce::Time::getMillisecondCounterHiRes())));

        if (! capturedEarlier && juce::Time::getMillisecondCounterHiRes() >= start + seconds * 500.0)
            capturedEarlier = capture (earlier);
    }

    report.expectNear (measureHz (output, output.size() / 2, output.size()), 220.0, 1.0, "audio corrected while the editor is open");

    const auto bounds = editor->getBounds();
    report.expect (bounds.getWidth() >= 816 && bounds.getWidth() <= 1440 && bounds.getHeight() >= 527 && bounds.getHeight() <= 930,
                   "editor size within its limits", bounds.toString());
    report.expect (editor->isOnDesktop() && editor->isShowing(), "editor window showing");
    report.expect (capturedEarlier && capture (captured), "window captured twice");

    if (captured.isValid())
    {
        const auto pngFile = fileFromArgument (pngPath);
        pngFile.deleteFile();
        juce::FileOutputStream stream (pngFile);
        report.expect (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (captured, stream),
                       "PNG written to " + pngPath);

        // The editor draws on the textured teal instrument panel: a blank,
        // black or foreign window fails these.
        const auto tealShare = shareNear (captured, juce::Colour (0xff164b53), 40);
        report.expect (tealShare > 0.15, "window shows the teal panel", juce::String (tealShare * 100.0, 1) + "% teal pixels");
        const auto colours = distinctColours (captured);
        report.expect (colours > 64, "window has drawn detail", juce::String (colours) + " distinct colours");

        // Between the two captures the refresh timer has moved the display
        // state on (the pitch history grows): if the timer never fired, both
        // paints would show the same state.
        report.expect (earlier.isValid() && countDifferentPixels (earlier, captured) > 100,
                       "window repainted while audio ran",
                       juce::String (countDifferentPixels (earlier, captured)) + " pixels changed");
    }

    instance->editorBeingDeleted (editor.get());
    editor.reset();
    pump (200);

    instance->releaseResources();
    instance.reset();
    return report.finish();
}

int usage()
{
    std::cerr << "usage: PROGRAM check MODULE PRODUCT\n"
                 "       PROGRAM save-state MODULE FILE PRODUCT\n"
                 "       PROGRAM load-state MODULE FILE PRODUCT\n"
                 "       PROGRAM editor MODULE PNG [SECONDS] PRODUCT\n"
                 "PRODUCT: --name NAME --latency SECONDS --codes CODES\n"
                 "         (e.g. --name \"Korvane Live\" --latency 0.003 --codes Vlm1Krv7)\n";
    return 2;
}

/** Takes the product's three options out of the arguments; false unless all
    three are there, each once, with a name, a latency above zero and codes of
    two four-character codes. */
bool takeProduct (juce::StringArray& args, Product& product)
{
    juce::StringPairArray found;

    for (int i = 0; i < args.size();)
    {
        const auto& word = args[i];

        if (! (word == "--name" || word == "--latency" || word == "--codes"))
        {
            ++i;
            continue;
        }

        if (i + 1 >= args.size() || found.containsKey (word))
            return false;

        found.set (word, args[i + 1]);
        args.removeRange (i, 2);
    }

    product.name = found["--name"];
    product.latencySeconds = found["--latency"].getDoubleValue();
    product.codes = found["--codes"];
    return product.name.isNotEmpty() && product.latencySeconds > 0.0 && product.codes.length() == 8
           && product.codes.toUTF8().sizeInBytes() == 9;
}
} // namespace

namespace korvane::hostcheck
{
bool isCommand (const juce::String& word)
{
    return juce::StringArray { "check", "save-state", "load-state", "editor" }.contains (word);
}

int run (const juce::StringArray& arguments)
{
    auto args = arguments;
    Product product;

    if (! takeProduct (args, product))
        return usage();

    if (args.size() == 2 && args[0] == "check")
        return runChecks (args[1], product);
    if (args.size() == 3 && args[0] == "save-state")
        return saveState (args[1], args[2], product);
    if (args.size() == 3 && args[0] == "load-state")
        return loadState (args[1], args[2], product);
    if ((args.size() == 3 || args.size() == 4) && args[0] == "editor")
        return runEditor (args[1], args[2], args.size() == 4 ? args[3].getDoubleValue() : 3.0, product);

    return usage();
}
} // namespace korvane::hostcheck
