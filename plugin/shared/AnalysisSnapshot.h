#pragma once

// The hand-over of analysis values from the audio thread to the editor: a
// sequence lock over seven atomic floats. Kept free of the framework so the
// exchange can be checked under ThreadSanitizer on its own.

#include <EngineTypes.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <tuple>

namespace korvane
{

/** What a reader of the published analysis values gets. All zero with
    sequence 0 before the first publication and when no consistent read was
    obtained; the editor treats both as "no pitch". */
struct AnalysisSnapshot
{
    float detectedHz = 0.0f;
    float detectedNote = 0.0f;      // fractional MIDI note
    float targetNote = 0.0f;        // whole MIDI note
    float correctionCents = 0.0f;
    float confidence = 0.0f;        // 0..1
    bool voiced = false;
    bool notesGiven = false;        // the target came from notes held over MIDI
    std::uint64_t sequence = 0;     // even counter value of a consistent read, 0 if none
};

/** Slots in publication order: detectedHz, detectedNote, targetNote,
    correctionCents, confidence, voiced and notesGiven (1.0 or 0.0). */
using SnapshotSlots = std::array<std::atomic<float>, 7>;

/** The publication counter: odd while a publication is under way. */
using SnapshotSequence = std::atomic<std::int64_t>;

/** Writer, audio thread only. Never waits and never looks at readers: a reader
    that overlaps simply retries, so the audio thread cannot be held up. */
inline void publishAnalysisFrame (SnapshotSlots& slots, SnapshotSequence& sequence, const AnalysisFrame& frame) noexcept
{
    sequence.fetch_add (1);
    slots[0].exchange (frame.detectedHz);
    slots[1].exchange (frame.detectedNote);
    slots[2].exchange (frame.targetNote);
    slots[3].exchange (frame.correctionCents);
    slots[4].exchange (frame.confidence);
    slots[5].exchange (frame.voiced ? 1.0f : 0.0f);
    slots[6].exchange (frame.notesGiven ? 1.0f : 0.0f);
    sequence.fetch_add (1);
}

/** Puts every slot and then the counter back to 0 (before the processor
    becomes prepared, so no reader can see a half-cleared set as consistent). */
inline void clearAnalysisSlots (SnapshotSlots& slots, SnapshotSequence& sequence) noexcept
{
    for (auto& slot : slots)
        slot.exchange (0.0f);

    sequence.exchange (0);
}

/** Reader, any thread, never blocks. Gives up after three attempts that overlap
    a publication and returns the zero snapshot: a dropped refresh costs the
    editor one frame of display, whereas waiting could stall the message thread
    behind a busy audio thread. */
inline AnalysisSnapshot readAnalysisSnapshot (const SnapshotSlots& slots, const SnapshotSequence& sequence) noexcept
{
    constexpr int attempts = 3;

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto before = sequence.load();

        if ((before & 1) != 0)
            continue;

        std::array<float, std::tuple_size_v<SnapshotSlots>> values {};

        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = slots[i].load();

        if (sequence.load() != before)
            continue;

        AnalysisSnapshot snapshot;
        snapshot.detectedHz = values[0];
        snapshot.detectedNote = values[1];
        snapshot.targetNote = values[2];
        snapshot.correctionCents = values[3];
        snapshot.confidence = values[4];
        snapshot.voiced = values[5] > 0.5f;
        snapshot.notesGiven = values[6] > 0.5f;
        snapshot.sequence = (std::uint64_t) before;
        return snapshot;
    }

    return {};
}

} // namespace korvane
