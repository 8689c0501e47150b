#pragma once

// The built LV2 modules (one per product) driven the way the simplest LV2 host drives it: loaded
// with dlopen, instantiated with no host feature at all (or with only a URID
// map, which the MIDI input needs), every port connected to plain memory. Framework-free, so the LV2 tests and the audio-thread
// probes use the real binary without a host in between.

#include <plugin/lv2/Lv2Ports.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test
{
/** One product's built LV2 module: its binary and its bundle folder. */
struct Lv2Module
{
    const char* product;
    const char* binary;
    const char* bundle;
    double latencySeconds;   // what the product reports, in whole samples rounded up
};

inline constexpr Lv2Module korvaneLv2 { "Korvane", KORVANE_LV2_MODULE, KORVANE_LV2_BUNDLE, 0.16 };
inline constexpr Lv2Module korvaneLiveLv2 { "KorvaneLive", KORVANE_LIVE_LV2_MODULE, KORVANE_LIVE_LV2_BUNDLE, 0.003 };
inline constexpr Lv2Module bothLv2Modules[] { korvaneLv2, korvaneLiveLv2 };

/** A module's descriptor, each module loaded once per process (a host keeps it loaded too). */
inline const LV2_Descriptor& lv2Descriptor (const Lv2Module& module)
{
    static std::map<std::string, const LV2_Descriptor*> loaded;
    auto& descriptor = loaded[module.binary];

    if (descriptor == nullptr)
    {
        auto* handle = dlopen (module.binary, RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            throw std::runtime_error (std::string ("cannot load the LV2 module: ") + dlerror());

        using Entry = const LV2_Descriptor* (*) (std::uint32_t);
        const auto entry = reinterpret_cast<Entry> (dlsym (handle, "lv2_descriptor"));

        if (entry == nullptr || entry (0) == nullptr)
            throw std::runtime_error (std::string ("the LV2 module has no plug-in: ") + module.binary);

        descriptor = entry (0);
    }

    return *descriptor;
}

/** A host's URID map: every URI gets its own number, from 1. */
class UridMap
{
public:
    UridMap() : map { this, &UridMap::mapUri }, feature { LV2_URID__map, &map } {}

    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    const LV2_Feature* getFeature() const noexcept { return &feature; }
    LV2_URID idOf (const char* uri) { return mapUri (this, uri); }

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        const std::string key (uri);
        const auto found = ids.find (key);
        return found != ids.end() ? found->second : ids.emplace (key, (LV2_URID) ids.size() + 1).first->second;
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map;
    LV2_Feature feature;
};

/** A MIDI message at a sample of a signal. */
struct TimedMidi
{
    std::size_t sample;
    std::vector<std::uint8_t> bytes;
};

/** One instance with every port connected: the nine controls and the
    enabled port at their defaults, audio buffers of maximumBlock samples, and
    an event buffer on the MIDI input that holds the events of the next run. */
class Lv2Instance
{
public:
    Lv2Instance (double sampleRate, std::uint32_t maximumBlock, bool withUridMap = false, const Lv2Module& module = korvaneLv2)
        : descriptor (lv2Descriptor (module)), input (maximumBlock), output (maximumBlock)
    {
        const LV2_Feature* const noFeatures[] { nullptr };
        const LV2_Feature* const uridMap[] { urids.getFeature(), nullptr };
        handle = descriptor.instantiate (&descriptor, sampleRate, module.bundle, withUridMap ? uridMap : noFeatures);

        if (handle == nullptr)
            throw std::runtime_error ("instantiate failed");

        for (std::size_t k = 0; k < numParameters; ++k)
            controls[lv2::firstParameterPort + k] = parameterDefinitions[k].defaultValue;

        controls[lv2::enabledPort] = 1.0f;

        for (std::uint32_t port = 0; port < lv2::numPorts; ++port)
            descriptor.connect_port (handle, port, &controls[port]);

        descriptor.connect_port (handle, lv2::audioInputPort, input.data());
        descriptor.connect_port (handle, lv2::audioOutputPort, output.data());
        descriptor.connect_port (handle, lv2::midiInputPort, events.data());
        clearEvents();
    }

    ~Lv2Instance()
    {
        if (active)
            descriptor.deactivate (handle);

        descriptor.cleanup (handle);
    }

    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    void activate() { descriptor.activate (handle); active = true; }
    void deactivate() { descriptor.deactivate (handle); active = false; }
    /** One run; the queued events go with it and are gone after it, as a
        host refills its event buffers every cycle. */
    void run (std::uint32_t count)
    {
        descriptor.run (handle, count);
        clearEvents();
    }

    /** Queues a MIDI event for the next run, at a frame of it (or a beat, in
        a sequence timed in beats). The sequence holds events as queued. */
    void queueMidi (std::int64_t frame, const std::vector<std::uint8_t>& bytes) { append (frame, 0.0, midiEventType, bytes); }
    void queueMidiAtBeat (double beat, const std::vector<std::uint8_t>& bytes) { append (0, beat, midiEventType, bytes); }

    /** Queues the host's time position with a tempo, as a time:Position
        object holding time:beatsPerMinute (a float). */
    void queueTempo (std::int64_t frame, double beat, float beatsPerMinute)
    {
        struct
        {
            LV2_Atom_Object_Body body;
            LV2_Atom_Property_Body property;
            float value;
        } object {};
        object.body.otype = urids.idOf (LV2_TIME__Position);
        object.property.key = urids.idOf (LV2_TIME__beatsPerMinute);
        object.property.value.type = urids.idOf (LV2_ATOM__Float);
        object.property.value.size = sizeof (float);
        object.value = beatsPerMinute;
        std::vector<std::uint8_t> bytes (sizeof (object));
        std::memcpy (bytes.data(), &object, sizeof (object));
        append (frame, beat, urids.idOf (LV2_ATOM__Object), bytes);
    }

    /** Whether the sequences of the next runs are timed in beats rather than frames. */
    void timeEventsInBeats (bool beats)
    {
        unitType = beats ? urids.idOf (LV2_ATOM__beatTime) : frameTimeType;
        clearEvents();
    }

    /** Runs the signal through in blocks of blockSize, the input and output
        buffers separate (or one shared buffer when inPlace), with each MIDI
        message in the run that holds its sample. */
    std::vector<float> process (const std::vector<float>& signal, std::uint32_t blockSize, bool inPlace = false,
                                const std::vector<TimedMidi>& midi = {})
    {
        std::vector<float> result (signal.size());
        descriptor.connect_port (handle, lv2::audioOutputPort, inPlace ? input.data() : output.data());
        auto message = midi.begin();

        for (std::size_t start = 0; start < signal.size(); start += blockSize)
        {
            const auto count = (std::uint32_t) std::min<std::size_t> (blockSize, signal.size() - start);
            std::copy_n (signal.begin() + (std::ptrdiff_t) start, count, input.begin());

            for (; message != midi.end() && message->sample < start + count; ++message)
                queueMidi ((std::int64_t) (message->sample - start), message->bytes);

            run (count);
            std::copy_n ((inPlace ? input : output).begin(), count, result.begin() + (std::ptrdiff_t) start);
        }

        descriptor.connect_port (handle, lv2::audioOutputPort, output.data());
        return result;
    }

    float& parameter (const char* id)
    {
        for (std::size_t k = 0; k < numParameters; ++k)
            if (std::string (ParameterIds::all[k]) == id)
                return controls[lv2::firstParameterPort + k];

        throw std::invalid_argument (id);
    }

    float meter (std::size_t k) const { return controls[lv2::firstMeterPort + k]; }

    /** An empty sequence, in frames unless told otherwise. */
    void clearEvents()
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (events.data());
        sequence->atom.type = sequenceType;
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->body.unit = unitType;
        sequence->body.pad = 0;
    }

    void append (std::int64_t frame, double beat, LV2_URID type, const std::vector<std::uint8_t>& bytes)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (events.data());
        const auto padded = (sizeof (LV2_Atom_Event) + bytes.size() + 7) & ~std::size_t { 7 };
        const auto used = sizeof (LV2_Atom) + sequence->atom.size;

        if (used + padded > events.size() * sizeof (events[0]))
            throw std::length_error ("too many queued events");

        auto* event = reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<char*> (sequence) + used);

        if (sequence->body.unit == frameTimeType)
            event->time.frames = frame;
        else
            event->time.beats = beat;

        event->body.type = type;
        event->body.size = (std::uint32_t) bytes.size();
        std::memcpy (event + 1, bytes.data(), bytes.size());
        sequence->atom.size += (std::uint32_t) padded;
    }

    UridMap urids;   // before the instance, which may keep a pointer to its map
    // Mapped once: run() clears the event buffer between the counters.
    const LV2_URID sequenceType = urids.idOf (LV2_ATOM__Sequence);
    const LV2_URID frameTimeType = urids.idOf (LV2_ATOM__frameTime);
    const LV2_URID midiEventType = urids.idOf (LV2_MIDI__MidiEvent);
    LV2_URID unitType = frameTimeType;
    const LV2_Descriptor& descriptor;
    LV2_Handle handle = nullptr;
    std::array<float, lv2::numPorts> controls {};
    std::vector<float> input, output;
    std::vector<std::uint64_t> events = std::vector<std::uint64_t> (8192);   // 64 KiB, 8-byte aligned
    bool active = false;
};
} // namespace korvane::test
