/*
 * Advances the editor's display state once per refresh. A snapshot with a new sequence number
 * replaces what is shown. A repeated sequence counts toward hiding the note. Each refresh appends
 * one value to both history rings, and the clip flag either restarts the lamp's hold or counts it
 * down.
 */
#include "editor/DisplayState.h"

#include <limits>

namespace korvane
{
namespace
{
constexpr float noNote = std::numeric_limits<float>::quiet_NaN();
} // namespace

PitchHistory::PitchHistory() noexcept
{
    ring.fill (noNote);
}

void PitchHistory::push (float cents) noexcept
{
    ring[nextSlot] = cents;
    nextSlot = (nextSlot + 1) % ring.size();
}

float PitchHistory::oldestFirst (int k) const noexcept
{
    // Once the ring has filled, nextSlot is the oldest slot, so k = 0 reads the oldest value. With
    // nextSlot 5, k = 159 reads slot 4, the newest.
    return ring[(nextSlot + (std::size_t) k) % ring.size()];
}

void DisplayState::advance (const AnalysisSnapshot& snapshot, bool outputClipped) noexcept
{
    if (snapshot.sequence == lastSequence)
    {
        // Counting stops just past the limit: only "more than six" matters,
        // and a stopped transport may leave the editor open for years.
        if (staleRefreshes <= staleRefreshesBeforeNoteDrops)
            ++staleRefreshes;

        if (staleRefreshes > staleRefreshesBeforeNoteDrops)
            shown.voiced = false;
    }
    else
    {
        shown = snapshot;
        lastSequence = snapshot.sequence;
        staleRefreshes = 0;
    }

    auto inputCents = noNote;
    auto treatedCents = noNote;

    if (shown.voiced)
    {
        inputCents = (shown.detectedNote - shown.targetNote) * 100.0f;
        treatedCents = inputCents + shown.correctionCents;
    }

    input.push (inputCents);
    treated.push (treatedCents);

    if (outputClipped)
        clipHoldRefreshes = clipLampHoldRefreshes;
    else if (clipHoldRefreshes > 0)
        --clipHoldRefreshes;
}

} // namespace korvane
