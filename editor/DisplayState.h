#pragma once

// What the editor shows of the engine's work, kept apart from the window so
// its rules (when a note stops being shown, what the pitch history holds, how
// long the clip lamp stays lit) can be read and checked on their own.
// Plain C++: no framework, no threads; the editor advances it once per refresh
// on the message thread and paints from it.

#include "plugin/shared/AnalysisSnapshot.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane
{

/** The last `length` refreshes of one curve of the pitch-history graph, in
    cents; NaN where no note was shown. Starts all NaN, so an empty history
    draws nothing. */
class PitchHistory
{
public:
    static constexpr int length = 160; // 160 refreshes of 33 ms: about 5.3 seconds

    PitchHistory() noexcept;

    /** Appends the newest value, dropping the oldest. */
    void push (float cents) noexcept;

    /** Value k of the window, 0 the oldest and length - 1 the newest. */
    float oldestFirst (int k) const noexcept;

    float newest() const noexcept { return oldestFirst (length - 1); }

private:
    std::array<float, length> ring;
    std::size_t nextSlot = 0; // also the oldest slot once the ring has filled
};

/** The editor's display state: the snapshot the readouts show, the two
    history curves and the clip lamp. */
class DisplayState
{
public:
    static constexpr int historyLength = PitchHistory::length;

    /** A published note stays on screen for this many refreshes without a
        new publication and goes on the next one (about 231 ms at 33 ms). */
    static constexpr int staleRefreshesBeforeNoteDrops = 6;

    /** Refreshes for which one clip keeps the lamp lit (about 0.83 s). */
    static constexpr int clipLampHoldRefreshes = 25;

    /** One refresh: takes a snapshot read from the processor and whether the
        output clipped since the last refresh. Allocates nothing. */
    void advance (const AnalysisSnapshot& snapshot, bool outputClipped) noexcept;

    /** What the readouts show: the last snapshot that carried a new sequence
        number, with `voiced` false once it has gone stale. */
    const AnalysisSnapshot& shownSnapshot() const noexcept { return shown; }

    /** Input pitch minus the target note, per refresh. */
    const PitchHistory& inputHistory() const noexcept { return input; }

    /** The same plus the applied correction: where the output pitch sits.
        Bypass plays no part here. */
    const PitchHistory& treatedHistory() const noexcept { return treated; }

    bool isClipLampLit() const noexcept { return clipHoldRefreshes > 0; }

private:
    AnalysisSnapshot shown;
    PitchHistory input;
    PitchHistory treated;
    std::uint64_t lastSequence = 0;
    int staleRefreshes = 0;
    int clipHoldRefreshes = 0;
};

} // namespace korvane
