#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane
{

/** The notes a musician gives as targets over MIDI. While any note is held,
    the permitted notes are the pitch classes of the held notes, in every
    octave, in place of the key and scale.

    Each change is kept with the input position it takes effect at, so an
    analysis can ask what was held at the moment it describes, however far
    behind the newest input that is. Notes are held per channel: a note-off
    releases only its own channel's note. No allocation; audio thread only. */
class GivenNotes
{
public:
    static constexpr int channelCount = 16;
    static constexpr int noteCount = 128;

    /** How many changes are remembered; an analysis older than all of them
        sees what was held before the oldest. */
    static constexpr std::size_t historySize = 64;

    GivenNotes() noexcept { reset(); }

    /** Takes one MIDI message at an input position: note-on (velocity 0 is a
        note-off), note-off, the sustain pedal (controller 64: while it is
        down on a channel, that channel's released notes stay held; they are
        let go when it comes up), all sound off and all notes off
        (controllers 120 and 123, and 124 to 127, the mode changes, which end
        every note too; each lets go of the pedal's notes as well) and a
        system reset. Everything else is ignored, as are truncated messages
        and data bytes where a status byte belongs. */
    void apply (const std::uint8_t* bytes, std::size_t size, std::int64_t position) noexcept;

    void noteOn (int channel, int note, std::int64_t position) noexcept;
    void noteOff (int channel, int note, std::int64_t position) noexcept;
    void allNotesOff (std::int64_t position) noexcept;
    /** Every note let go and every sustain pedal taken as up: for when the
        music stopped or jumped, and what was held or pressed is unknown. */
    void releaseEverything (std::int64_t position) noexcept;

    /** Forgets every held note and every change. */
    void reset() noexcept;

    /** Keeps the notes held now but forgets the changes: for when the input's
        positions start again from 0 while the music goes on (a reset of the
        engine that is not about the timeline), the held notes then count
        from any position. */
    void restartTimeline() noexcept;

    /** Pitch classes held now (bit c for pitch class c, C = 0); 0 when none. */
    std::uint32_t heldClasses() const noexcept { return classesNow; }

    /** Pitch classes held at an input position. */
    std::uint32_t classesAt (std::int64_t position) const noexcept;

private:
    struct Change
    {
        std::int64_t position;
        std::uint32_t classes;
    };

    void setHeld (int channel, int note, bool held, std::int64_t position) noexcept;
    void setPedal (int channel, bool down, std::int64_t position) noexcept;
    /** Records the pitch classes held now, if they changed. */
    void update (std::int64_t position) noexcept;
    void record (std::int64_t position) noexcept;

    std::array<std::uint16_t, noteCount> channelsHolding {};   // bit k: held on channel k
    std::array<std::uint16_t, noteCount> channelsSustaining {}; // bit k: released on channel k while its pedal is down
    std::uint16_t pedalsDown = 0;                              // bit k: channel k's sustain pedal
    std::array<Change, historySize> history {};
    std::size_t newest = 0;    // index of the newest change, when count > 0
    std::size_t count = 0;
    std::uint32_t classesBeforeHistory = 0;
    std::uint32_t classesNow = 0;
};

} // namespace korvane
