/*
 * Tracks which pitch classes MIDI input holds and when each change happened. apply parses raw
 * messages, and setHeld and setPedal edit per-note bitmasks of holding and pedal-sustained
 * channels. Each edit calls update, which folds the 128 notes into a 12-bit pitch-class mask. Only
 * when that mask changes, record appends it with its position to a 64-entry ring. classesAt walks
 * the ring from newest to oldest. It falls back to classesBeforeHistory, which takes over the
 * classes of each entry pushed out of the ring.
 */
#include "GivenNotes.h"

namespace korvane
{

void GivenNotes::reset() noexcept
{
    channelsHolding.fill (0);
    channelsSustaining.fill (0);
    pedalsDown = 0;
    newest = 0;
    count = 0;
    classesBeforeHistory = 0;
    classesNow = 0;
}

void GivenNotes::restartTimeline() noexcept
{
    newest = 0;
    count = 0;
    // The current classes become the answer for every position until the next change is recorded.
    classesBeforeHistory = classesNow;
}

void GivenNotes::apply (const std::uint8_t* bytes, std::size_t size, std::int64_t position) noexcept
{
    if (bytes == nullptr || size == 0)
        return;

    const auto status = bytes[0];

    // A lone 0xFF byte; a longer message starting with 0xFF falls through and is rejected below.
    if (status == 0xFF && size == 1)   // system reset
    {
        allNotesOff (position);
        return;
    }

    // The high nibble selects the message kind, and the low nibble gives channels 0 to 15.
    const auto kind = status & 0xF0;
    const auto channel = status & 0x0F;

    // Channel messages with two data bytes below 0x80; anything shorter, or
    // with a status byte where data belongs, is not a message we can trust.
    if (size < 3 || (bytes[1] & 0x80) != 0 || (bytes[2] & 0x80) != 0)
        return;

    const auto first = (int) bytes[1];
    const auto second = (int) bytes[2];

    switch (kind)
    {
        case 0x90: setHeld (channel, first, second > 0, position); break;
        case 0x80: setHeld (channel, first, false, position); break;
        case 0xB0:
            // Values 64 to 127 count as pedal down.
            if (first == 64)
                setPedal (channel, second >= 64, position);
            else if (first == 120 || first >= 123)   // all sound off, all notes off, omni and mono/poly
                allNotesOff (position);
            break;
        default: break;
    }
}

void GivenNotes::noteOn (int channel, int note, std::int64_t position) noexcept
{
    setHeld (channel, note, true, position);
}

void GivenNotes::noteOff (int channel, int note, std::int64_t position) noexcept
{
    setHeld (channel, note, false, position);
}

void GivenNotes::allNotesOff (std::int64_t position) noexcept
{
    // The pedals stay where they are: notes released from here on while
    // one is down are still kept until it comes up.
    channelsHolding.fill (0);
    channelsSustaining.fill (0);
    update (position);
}

void GivenNotes::releaseEverything (std::int64_t position) noexcept
{
    pedalsDown = 0;
    allNotesOff (position);
}

void GivenNotes::setHeld (int channel, int note, bool held, std::int64_t position) noexcept
{
    if (channel < 0 || channel >= channelCount || note < 0 || note >= noteCount)
        return;

    auto& holders = channelsHolding[(std::size_t) note];
    auto& sustainers = channelsSustaining[(std::size_t) note];
    const auto bit = (std::uint16_t) (1u << channel);

    // A note-on clears any pending pedal release for that channel. A note-off while the channel's
    // pedal is down only marks the note, so it stays held. Otherwise the note-off clears that
    // channel's bit.
    if (held)
    {
        holders = (std::uint16_t) (holders | bit);
        sustainers = (std::uint16_t) (sustainers & ~bit);
    }
    else if ((pedalsDown & bit) != 0 && (holders & bit) != 0)
    {
        sustainers = (std::uint16_t) (sustainers | bit);
    }
    else
    {
        holders = (std::uint16_t) (holders & ~bit);
    }

    update (position);
}

void GivenNotes::setPedal (int channel, bool down, std::int64_t position) noexcept
{
    const auto bit = (std::uint16_t) (1u << channel);

    if (down)
    {
        pedalsDown = (std::uint16_t) (pedalsDown | bit);
        return;
    }

    pedalsDown = (std::uint16_t) (pedalsDown & ~bit);

    // Releases only the notes this channel's pedal was sustaining; other channels' pedals still
    // keep theirs.
    for (std::size_t n = 0; n < noteCount; ++n)
    {
        if ((channelsSustaining[n] & bit) != 0)
        {
            channelsHolding[n] = (std::uint16_t) (channelsHolding[n] & ~bit);
            channelsSustaining[n] = (std::uint16_t) (channelsSustaining[n] & ~bit);
        }
    }

    update (position);
}

void GivenNotes::update (std::int64_t position) noexcept
{
    std::uint32_t classes = 0;
    // Note 60 sets bit 0 (C), and note 61 sets bit 1. A note held on any channel counts.
    for (int n = 0; n < noteCount; ++n)
        if (channelsHolding[(std::size_t) n] != 0)
            classes |= 1u << (n % 12);

    // Releasing one of two channels holding the same note, or a second octave of a class, records
    // nothing.
    if (classes == classesNow)
        return;

    classesNow = classes;
    record (position);
}

void GivenNotes::record (std::int64_t position) noexcept
{
    // Several changes at one position leave only the last.
    if (count > 0 && history[newest].position >= position)
    {
        history[newest].classes = classesNow;
        return;
    }

    if (count == historySize)
    {
        // With the ring full, the slot after newest is the oldest entry. Its classes stay in force
        // from its position until the next entry, so they become the answer for anything older.
        const auto oldest = (newest + 1) % historySize;
        classesBeforeHistory = history[oldest].classes;
        --count;
    }

    // An empty ring writes into the current slot without advancing.
    newest = (newest + (count > 0 ? 1 : 0)) % historySize;
    history[newest] = { position, classesNow };
    ++count;
}

std::uint32_t GivenNotes::classesAt (std::int64_t position) const noexcept
{
    // Newest first: analyses ask about recent positions.
    for (std::size_t k = 0; k < count; ++k)
    {
        // Adding historySize before subtracting keeps the unsigned index from wrapping below zero.
        // For example, newest 2 and k 3 give slot 63.
        const auto& change = history[(newest + historySize - k) % historySize];

        if (change.position <= position)
            return change.classes;
    }

    // Either no change is remembered, or the position comes before every remembered one.
    return classesBeforeHistory;
}

} // namespace korvane
