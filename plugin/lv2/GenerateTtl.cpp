// Writes the LV2 bundle's description (manifest.ttl and korvane.ttl) from the
// parameter table and the port table, at build time, so the ranges, defaults,
// units and item texts a host reads are the ones the plug-in and the VST3
// use. Run on the build machine:
//
//   korvane_lv2_ttl BUNDLE_FOLDER
//
// Fails (and the build with it) if a table holds something the description
// cannot say, such as a unit it has no name for.

#include "Lv2Ports.h"

#include <plugin/shared/Product.h>
#include <SampleLimits.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#if ! defined(KORVANE_LV2_URI) || ! defined(KORVANE_LV2_BINARY) || ! defined(KORVANE_VERSION_MINOR) \
    || ! defined(KORVANE_VERSION_MICRO) || ! defined(KORVANE_WEBSITE_URL) || ! defined(KORVANE_LIVE)
 #error "the build defines the URI, binary name, product, version and web site"
#endif

namespace korvane::lv2
{
namespace
{
/** A float as a Turtle decimal: the shortest text that reads back as the same
    float, always with a decimal point ("440.0", "0.1", "-12.0"). */
std::string decimal (float value)
{
    if (! std::isfinite (value))
        throw std::runtime_error ("a range or default is not a finite number");

    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed);
    std::string s (text, result.ptr);
    return s.find ('.') == std::string::npos ? s + ".0" : s;
}

/** A Turtle string literal. */
std::string quoted (std::string_view text)
{
    std::string s = "\"";

    for (const auto c : text)
    {
        if (c == '"' || c == '\\')
            s += '\\';
        else if (c == '\n' || c == '\r')
            throw std::runtime_error ("a name or label spans lines");

        s += c;
    }

    return s + "\"";
}

/** The LV2 unit for a unit text of the tables. */
std::string unitTerm (std::string_view unit)
{
    struct Unit { std::string_view text, term; };
    constexpr Unit units[] { { "ms", "units:ms" }, { "%", "units:pc" }, { "Hz", "units:hz" },
                             { "dB", "units:db" }, { "note", "units:midiNote" }, { "cent", "units:cent" } };

    for (const auto& u : units)
        if (u.text == unit)
            return std::string (u.term);

    throw std::runtime_error ("no LV2 unit for \"" + std::string (unit) + "\"");
}

void writePortHeader (std::ostream& out, bool first, const char* type, const char* direction,
                      std::uint32_t index, const char* symbol, const char* name)
{
    // A type without a prefix is one of the core's.
    const auto typeTerm = std::string_view (type).find (':') == std::string_view::npos ? "lv2:" + std::string (type) : std::string (type);

    out << (first ? "    lv2:port [\n" : "    ] , [\n")
        << "        a " << typeTerm << " , lv2:" << direction << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted (symbol) << " ;\n"
        << "        lv2:name " << quoted (name) << " ;\n";
}

void writeRange (std::ostream& out, float minimum, float maximum, float defaultValue, bool integer)
{
    const auto number = [integer] (float v) { return integer ? std::to_string ((long) v) : decimal (v); };

    if (integer && (minimum != std::floor (minimum) || maximum != std::floor (maximum) || defaultValue != std::floor (defaultValue)))
        throw std::runtime_error ("an integer port with a fractional range or default");

    out << "        lv2:default " << number (defaultValue) << " ;\n"
        << "        lv2:minimum " << number (minimum) << " ;\n"
        << "        lv2:maximum " << number (maximum) << " ;\n";
}

const Product& product = KORVANE_LIVE ? korvaneLiveProduct : korvaneProduct;

std::string pluginDescription()
{
    std::ostringstream out;
    out << "@prefix atom:   <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix midi:   <http://lv2plug.in/ns/ext/midi#> .\n"
           "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix time:   <http://lv2plug.in/ns/ext/time#> .\n"
           "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n"
           "\n"
           "# Written at build time from the plug-in's parameter table: edit that, not this.\n"
           "\n"
           "<" KORVANE_LV2_URI ">\n"
           "    a lv2:Plugin , lv2:PitchPlugin ;\n"
           "    doap:name " << quoted (product.name) << " ;\n"
           "    rdfs:comment " << quoted (product.live ? "Corrects the pitch of a solo voice or instrument towards the notes of a key and scale, "
                                                     "at a latency of 3 ms for tracking and the stage."
                                                   : "Corrects the pitch of a solo voice or instrument towards the notes of a key and scale.") << " ;\n"
           "    doap:license <http://spdx.org/licenses/GPL-3.0-or-later> ;\n"
           "    doap:maintainer [\n"
           "        foaf:name \"Velmorin\" ;\n"
           "        foaf:homepage <" KORVANE_WEBSITE_URL ">\n"
           "    ] ;\n"
           "    lv2:minorVersion " << KORVANE_VERSION_MINOR << " ;\n"
           "    lv2:microVersion " << KORVANE_VERSION_MICRO << " ;\n"
           "    lv2:optionalFeature lv2:hardRTCapable , urid:map ;\n";

    bool first = true;

    for (std::uint32_t k = 0; k < numParameters; ++k)
    {
        const auto& p = parameterDefinitions[k];
        writePortHeader (out, first, "ControlPort", "InputPort", firstParameterPort + k, p.id, p.name);
        first = false;

        switch (p.kind)
        {
            case ParameterDefinition::Kind::continuous:
                writeRange (out, p.minimum, p.maximum, p.defaultValue, false);
                out << "        units:unit " << unitTerm (p.unit) << " ;\n";

                // How many values the step leaves, for hosts that offer steps.
                out << "        pprops:rangeSteps " << std::lround ((p.maximum - p.minimum) / p.step) + 1 << " ;\n";
                break;

            case ParameterDefinition::Kind::choice:
                writeRange (out, p.minimum, p.maximum, p.defaultValue, true);
                out << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";

                for (int item = 0; item < p.numItems; ++item)
                    out << (item == 0 ? "        lv2:scalePoint [ " : "        ] , [ ")
                        << "rdfs:label " << quoted (p.items[item]) << " ; rdf:value " << item << " ;\n";

                out << "        ] ;\n";
                break;

            case ParameterDefinition::Kind::toggle:
                writeRange (out, p.minimum, p.maximum, p.defaultValue, true);
                out << "        lv2:portProperty lv2:toggled ;\n";
                break;
        }
    }

    writePortHeader (out, false, "AudioPort", "InputPort", audioInputPort, audioInputSymbol, "Mono input");
    writePortHeader (out, false, "AudioPort", "OutputPort", audioOutputPort, audioOutputSymbol, "Mono output");

    // The host's bypass: 0 gives the input delayed by the latency, as the
    // plug-in's own Bypass control does.
    writePortHeader (out, false, "ControlPort", "InputPort", enabledPort, enabledSymbol, "Enabled");
    writeRange (out, 0.0f, 1.0f, 1.0f, true);
    out << "        lv2:designation lv2:enabled ;\n"
        << "        lv2:portProperty lv2:toggled ;\n";

    // The product's latency at the highest rate the engine runs at.
    writePortHeader (out, false, "ControlPort", "OutputPort", latencyPort, latencySymbol, "Latency");
    out << "        lv2:minimum 0 ;\n"
        << "        lv2:maximum " << latencySamples (product.engine, highestSampleRate) << " ;\n"
        << "        lv2:designation lv2:latency ;\n"
        << "        lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n"
        << "        units:unit units:frame ;\n";

    for (std::uint32_t k = 0; k < meterPorts.size(); ++k)
    {
        const auto& m = meterPorts[k];
        writePortHeader (out, false, "ControlPort", "OutputPort", firstMeterPort + k, m.symbol, m.name);
        out << "        lv2:minimum " << decimal (m.minimum) << " ;\n"
            << "        lv2:maximum " << decimal (m.maximum) << " ;\n";

        if (*m.unit != '\0')
            out << "        units:unit " << unitTerm (m.unit) << " ;\n";

        if (m.integer)
            out << "        lv2:portProperty lv2:integer ;\n";

        if (m.toggled)
            out << "        lv2:portProperty lv2:toggled ;\n";
    }

    // Notes to correct to. Read through the host's URID map, which the plug-in
    // does not require: without it the port is ignored. Optional, so hosts
    // that know only audio and control ports can leave it unconnected. The
    // host's time position gives the tempo for events timed in beats.
    writePortHeader (out, false, "atom:AtomPort", "InputPort", midiInputPort, midiInputSymbol, "MIDI notes");
    out << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports midi:MidiEvent , time:Position ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        lv2:portProperty lv2:connectionOptional ;\n";

    out << "    ] .\n";
    return out.str();
}

std::string manifest()
{
    return "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "\n"
           "<" KORVANE_LV2_URI ">\n"
           "    a lv2:Plugin ;\n"
           "    lv2:binary <" KORVANE_LV2_BINARY "> ;\n"
           "    rdfs:seeAlso <korvane.ttl> .\n";
}

void writeFile (const std::string& path, const std::string& text)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();

    if (! file)
        throw std::runtime_error ("cannot write " + path);
}
} // namespace
} // namespace korvane::lv2

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE_FOLDER\n";
        return 2;
    }

    try
    {
        const std::string folder = argv[1];
        korvane::lv2::writeFile (folder + "/manifest.ttl", korvane::lv2::manifest());
        korvane::lv2::writeFile (folder + "/korvane.ttl", korvane::lv2::pluginDescription());
    }
    catch (const std::exception& e)
    {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }

    return 0;
}
