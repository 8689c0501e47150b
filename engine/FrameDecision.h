#pragma once

#include "EngineTypes.h"

#include <cstdint>
#include <optional>

namespace korvane
{

/** What the pitch detector reported for one analysis. */
struct DetectorReading
{
    bool voiced = false;
    double hz = 0.0;          // 0 when not voiced
    double confidence = 0.0;  // 0..1
};

/** The note step and the correction trajectory of one stream: for each
    analysis, the target note (the permitted note nearest to the detected one,
    with hysteresis so a pitch hovering between two notes does not flip the
    target) and the smoothed correction towards it, whose time constant grows
    on held notes so that sustained notes keep their vibrato.

    Durations are in seconds, so the same behaviour results whatever the
    analysis hop. Plain state, no allocation; audio thread only. */
class FrameDecision
{
public:
    /** Notes held for longer than this start to take the natural time on top of the speed... */
    static constexpr double sustainStartSeconds = 0.08;
    /** ...which applies in full this much later (at 0.23 s). */
    static constexpr double sustainRampSeconds = 0.15;
    /** A detected note must be this much closer to a new target than to the held one to switch. */
    static constexpr double hysteresisSemitones = 0.12;
    /** The largest correction applied, either way, towards a note of the key
        and scale: the nearest one is never further. */
    static constexpr double largestCorrectionSemitones = 2.0;
    /** The largest correction towards a note given over MIDI: the nearest
        given pitch class is never more than a tritone away, so any given note
        is reached, however wrong the sung one. */
    static constexpr double largestGivenCorrectionSemitones = 6.0;

    /** Decides one analysis frame. permittedClasses has bit c set for every
        permitted pitch class c (C = 0); notesGiven says they are notes held
        over MIDI rather than the key and scale; hopSeconds is the time since
        the previous analysis. The frame's position is left for the caller. */
    AnalysisFrame decide (const DetectorReading& reading, const EngineParams& params, std::uint32_t permittedClasses,
                          bool notesGiven, double hopSeconds, double sampleRate) noexcept;

    /** Forgets the note being held and the correction. */
    void reset() noexcept;

    std::optional<std::int32_t> getCurrentNote() const noexcept { return currentNote; }
    double getHeldSeconds() const noexcept { return heldSeconds; }
    double getAppliedCorrection() const noexcept { return appliedCorrection; }

    /** Sets the correction the next frame smooths from (to observe one step of the trajectory). */
    void setAppliedCorrection (double semitones) noexcept { appliedCorrection = semitones; }

private:
    std::optional<std::int32_t> currentNote;   // the note being held; none after unvoiced input
    double appliedCorrection = 0.0;            // semitones
    double heldSeconds = 0.0;
};

} // namespace korvane
