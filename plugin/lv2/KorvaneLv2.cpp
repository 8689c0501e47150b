// The LV2 plug-in: the engine, the parameter table and the block routine the
// VST3 and the Standalone run, behind plain LV2 ports. Nine control inputs
// (the parameters), the host's bypass on the lv2:enabled port, the latency
// and the analysis values on output ports, and a MIDI event input whose held
// notes replace the key and scale. It requires no feature, so every LV2 host
// can run it, down to the simplest command-line ones; the MIDI input needs
// the host's URID map to recognise MIDI events and is ignored without it. Its
// events are timed in frames, or in beats at the host's tempo.
//
// Threads, as LV2 defines them: instantiate, activate, deactivate and cleanup
// never run at the same time as run(); run() is the audio thread and
// allocates, locks, logs and waits for nothing.

#include "Lv2Ports.h"

#include <plugin/shared/BlockRoutine.h>
#include <plugin/shared/ParameterTable.h>
#include <plugin/shared/Product.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#if ! defined(KORVANE_LV2_URI) || ! defined(KORVANE_LIVE)
 #error "the build defines the plug-in's URI (KORVANE_LV2_URI) and product (KORVANE_LIVE)"
#endif

namespace korvane::lv2
{
namespace
{
/** How the events of a run's sequence are timed: in frames from the run's
    start, or in beats from it, which the host's tempo turns into frames
    (framesPerBeat 0 while the host has given none: beat-timed events then
    count at the run's start). */
struct EventTiming
{
    bool inBeats = false;
    double framesPerBeat = 0.0;

    std::int64_t frameOf (const LV2_Atom_Event* event) const noexcept
    {
        if (! inBeats)
            return event->time.frames;

        const auto frames = event->time.beats * framesPerBeat;
        return std::isfinite (frames) && frames > 0.0 ? (std::int64_t) std::min (std::llround (frames), (long long) std::numeric_limits<std::int32_t>::max()) : 0;
    }
};

/** The MIDI events of an atom sequence that fall into one stretch of a run,
    with positions relative to its start, as the block routine takes them.
    The last stretch of a run also takes any event stamped past its end. */
class MidiEventsView
{
public:
    struct Event
    {
        int samplePosition;
        const std::uint8_t* data;
        int numBytes;
    };

    class Iterator
    {
    public:
        Iterator (const MidiEventsView* viewToUse, const LV2_Atom_Event* first) noexcept
            : view (viewToUse), current (first)
        {
            skipOthers();
        }

        Event operator*() const noexcept
        {
            return { (int) (view->timing.frameOf (current) - view->start),
                     reinterpret_cast<const std::uint8_t*> (current + 1),
                     (int) current->body.size };
        }

        Iterator& operator++() noexcept
        {
            current = lv2_atom_sequence_next (current);
            skipOthers();
            return *this;
        }

        bool operator!= (const Iterator& other) const noexcept { return current != other.current; }

    private:
        void skipOthers() noexcept
        {
            for (; current != nullptr; current = lv2_atom_sequence_next (current))
            {
                if (view->isEnd (current))
                {
                    current = nullptr;
                    return;
                }

                if (current->body.type == view->midiEventType && view->timing.frameOf (current) >= view->start)
                    return;
            }
        }

        const MidiEventsView* view;
        const LV2_Atom_Event* current;
    };

    MidiEventsView (const LV2_Atom_Sequence* sequenceToUse, LV2_URID midiEventTypeToUse, EventTiming timingToUse,
                    std::int64_t stretchStart, std::int64_t stretchEnd, bool lastStretch) noexcept
        : sequence (midiEventTypeToUse != 0 ? sequenceToUse : nullptr), midiEventType (midiEventTypeToUse),
          timing (timingToUse), start (stretchStart), stop (stretchEnd), last (lastStretch)
    {
    }

    Iterator begin() const noexcept
    {
        return { this, sequence != nullptr ? lv2_atom_sequence_begin (&sequence->body) : nullptr };
    }

    Iterator end() const noexcept { return { this, nullptr }; }

private:
    bool isEnd (const LV2_Atom_Event* event) const noexcept
    {
        return lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event)
            || (! last && timing.frameOf (event) >= stop);
    }

    const LV2_Atom_Sequence* sequence;
    LV2_URID midiEventType;
    EventTiming timing;
    std::int64_t start, stop;
    bool last;
};

class Plugin
{
public:
    Plugin (double hostSampleRate, const LV2_Feature* const* features)
    {
        for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        {
            if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0 && (*feature)->data != nullptr)
            {
                const auto* map = static_cast<const LV2_URID_Map*> ((*feature)->data);
                midiEventType = map->map (map->handle, LV2_MIDI__MidiEvent);
                beatTimeUnit = map->map (map->handle, LV2_ATOM__beatTime);
                objectType = map->map (map->handle, LV2_ATOM__Object);
                blankType = map->map (map->handle, LV2_ATOM__Blank);
                floatType = map->map (map->handle, LV2_ATOM__Float);
                doubleType = map->map (map->handle, LV2_ATOM__Double);
                positionType = map->map (map->handle, LV2_TIME__Position);
                beatsPerMinuteKey = map->map (map->handle, LV2_TIME__beatsPerMinute);
            }
        }

        // Prepared once, here, where allocating is allowed; the ports are not
        // connected yet, so the engine starts from the defaults and the first
        // block after activation latches the real values and resets onto them.
        engine.setParameters (defaultParameters());
        engine.prepare (clampSampleRate (hostSampleRate));
        clipHoldLength = (std::int64_t) std::ceil (clipHoldSeconds * engine.getSampleRate());
    }

    void connect (std::uint32_t index, void* data) noexcept
    {
        if (index == midiInputPort)
            midiInput = static_cast<const LV2_Atom_Sequence*> (data);
        else if (index < numPorts)
            ports[index] = static_cast<float*> (data);
    }

    void activate() noexcept
    {
        // Deactivation is LV2's reset, and a host's stop: notes held before
        // it are let go. (No run() is under way: the engine may be touched.)
        engine.releaseGivenNotes();
        lastFrame = {};
        clipHoldRemaining = 0;
        resetRequested.store (true);
        prepared.store (true);
    }

    void deactivate() noexcept { prepared.store (false); }

    void run (std::uint32_t sampleCount) noexcept
    {
        write (latencyPort, (float) engine.getOutputDelay());

        auto* input = ports[audioInputPort];
        auto* output = ports[audioOutputPort];

        // The routine works in place. Hosts give either one shared buffer
        // or two separate ones. Without an output the block has no
        // channel, and only its MIDI is taken.
        if (output != nullptr && input == nullptr)
            std::fill_n (output, sampleCount, 0.0f);
        else if (output != nullptr && input != output)
            std::memmove (output, input, sampleCount * sizeof (float));

        // Enabled unless the host set the port to 0 or less (or left it
        // unconnected, which means the host has no bypass of its own).
        const auto* enabled = ports[enabledPort];
        const auto hostBypass = enabled != nullptr && *enabled <= 0.0f;

        const auto timing = eventTiming();

        // The routine takes int lengths; a longer run is several blocks.
        // A run of 0 samples is still one block: it latches the controls
        // and performs a pending reset, as the VST3 does.
        constexpr std::uint32_t longestBlock = 1u << 20;
        auto clipped = false;
        std::uint32_t start = 0;

        do
        {
            float* channels[] { output != nullptr ? output + start : nullptr };
            const auto length = std::min (longestBlock, sampleCount - start);
            const HostBlock<float> block { channels, output != nullptr ? 1 : 0, (int) length, hostBypass };
            const MidiEventsView midi { midiInput, midiEventType, timing, start, start + length, start + length >= sampleCount };
            clipped = runBlockRoutine (engine, prepared, resetRequested, block,
                                       [this] { return latchParameters(); },
                                       [this] (const AnalysisFrame& frame) { lastFrame = frame; },
                                       midi)
                      || clipped;
            start += length;
        }
        while (start < sampleCount);

        clipHoldRemaining = clipped ? clipHoldLength : std::max<std::int64_t> (0, clipHoldRemaining - (std::int64_t) sampleCount);

        writeMeters();
    }

private:
    /** The run's event timing: frames, or beats at the tempo of the host's
        latest time position (one in this run's sequence, else the last one
        before), which the host sends when its tempo or transport changes. */
    EventTiming eventTiming() noexcept
    {
        if (midiInput == nullptr || midiEventType == 0)
            return {};

        LV2_ATOM_SEQUENCE_FOREACH (midiInput, event)
        {
            if (event->body.type != objectType && event->body.type != blankType)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != positionType)
                continue;

            const LV2_Atom* tempo = nullptr;
            lv2_atom_object_get (object, beatsPerMinuteKey, &tempo, 0);

            if (tempo == nullptr)
                continue;

            const auto value = tempo->type == floatType && tempo->size >= sizeof (float) ? (double) reinterpret_cast<const LV2_Atom_Float*> (tempo)->body
                             : tempo->type == doubleType && tempo->size >= sizeof (double) ? reinterpret_cast<const LV2_Atom_Double*> (tempo)->body
                             : 0.0;

            if (std::isfinite (value) && value > 0.0)
                hostBeatsPerMinute = value;
        }

        EventTiming timing;
        timing.inBeats = midiInput->body.unit != 0 && midiInput->body.unit == beatTimeUnit;
        timing.framesPerBeat = hostBeatsPerMinute > 0.0 ? engine.getSampleRate() * 60.0 / hostBeatsPerMinute : 0.0;
        return timing;
    }

    static EngineParams defaultParameters() noexcept
    {
        std::array<float, numParameters> live {};

        for (std::size_t k = 0; k < numParameters; ++k)
            live[k] = parameterDefinitions[k].defaultValue;

        return engineParamsFromLiveValues (live);
    }

    /** The nine control ports as the framework's parameters would hold the
        same values (clamped, snapped to their steps, choices rounded), so a
        host setting 441.23 Hz gets what the VST3 gives for it. */
    EngineParams latchParameters() const noexcept
    {
        std::array<float, numParameters> live {};

        for (std::size_t k = 0; k < numParameters; ++k)
        {
            const auto* port = ports[firstParameterPort + k];
            const auto& definition = parameterDefinitions[k];
            live[k] = port != nullptr ? definition.legalValue (*port) : definition.defaultValue;
        }

        return engineParamsFromLiveValues (live);
    }

    void writeMeters() noexcept
    {
        const float values[] { lastFrame.detectedHz, lastFrame.detectedNote, lastFrame.targetNote,
                               lastFrame.correctionCents, lastFrame.confidence, clipHoldRemaining > 0 ? 1.0f : 0.0f };
        static_assert (std::size (values) == meterPorts.size());

        for (std::size_t k = 0; k < meterPorts.size(); ++k)
            write (firstMeterPort + (std::uint32_t) k, values[k]);
    }

    void write (std::uint32_t index, float value) noexcept
    {
        if (ports[index] != nullptr)
            *ports[index] = value;
    }

    CorrectionEngine engine { (KORVANE_LIVE ? korvaneLiveProduct : korvaneProduct).engine };
    std::array<float*, numPorts> ports {};
    const LV2_Atom_Sequence* midiInput = nullptr;
    LV2_URID midiEventType = 0;   // 0 without the host's URID map: the MIDI input is then ignored
    LV2_URID beatTimeUnit = 0, objectType = 0, blankType = 0, floatType = 0, doubleType = 0, positionType = 0, beatsPerMinuteKey = 0;
    double hostBeatsPerMinute = 0.0;   // from the host's latest time position; 0 until it gives one
    std::atomic<bool> prepared { false };
    std::atomic<bool> resetRequested { false };
    AnalysisFrame lastFrame {};
    std::int64_t clipHoldLength = 0;
    std::int64_t clipHoldRemaining = 0;
};

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    try
    {
        return new Plugin (sampleRate, features);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;   // the host reports that the plug-in could not be loaded
    }
}

void connectPort (LV2_Handle instance, std::uint32_t port, void* data)
{
    static_cast<Plugin*> (instance)->connect (port, data);
}

void activate (LV2_Handle instance) { static_cast<Plugin*> (instance)->activate(); }
void run (LV2_Handle instance, std::uint32_t sampleCount) { static_cast<Plugin*> (instance)->run (sampleCount); }
void deactivate (LV2_Handle instance) { static_cast<Plugin*> (instance)->deactivate(); }
void cleanup (LV2_Handle instance) { delete static_cast<Plugin*> (instance); }
const void* extensionData (const char*) { return nullptr; }

constexpr LV2_Descriptor descriptor { KORVANE_LV2_URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
} // namespace
} // namespace korvane::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index == 0 ? &korvane::lv2::descriptor : nullptr;
}
