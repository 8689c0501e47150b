/*
 * Turns one pitch detector reading into an analysis frame. The detected frequency becomes a
 * fractional MIDI note measured against the reference pitch. The nearest permitted note becomes
 * the target, unless hysteresis keeps the held one. Held time accumulates while the target stays
 * the same, and it stretches the smoothing time constant. A one-pole filter then moves the applied
 * correction towards the desired one. The state in currentNote, heldSeconds and appliedCorrection
 * carries from one call to the next, so calls must come in analysis order.
 */
#include "FrameDecision.h"
#include "NoteSelection.h"

#include <algorithm>
#include <cmath>

namespace korvane
{

void FrameDecision::reset() noexcept
{
    currentNote.reset();
    appliedCorrection = 0.0;
    heldSeconds = 0.0;
}

AnalysisFrame FrameDecision::decide (const DetectorReading& reading, const EngineParams& params, std::uint32_t permittedClasses,
                                     bool notesGiven, double hopSeconds, double sampleRate) noexcept
{
    AnalysisFrame frame {};
    frame.notesGiven = notesGiven;

    if (! reading.voiced)
    {
        // An unvoiced frame ends the note: the next voiced passage starts
        // from no correction and a fresh hold time.
        reset();
        frame.periodSamples = noPitchPeriod (sampleRate);
        return frame;
    }

    // 440 Hz with a 440 Hz reference gives 69.0, and 466.16 Hz gives about 70.0.
    const auto detectedNote = 69.0 + 12.0 * std::log2 (reading.hz / (double) params.referenceHz);
    auto target = nearestPermittedNote (detectedNote, permittedClasses);

    // Keeps the held note unless the new target is more than 0.12 semitones closer. For example,
    // detected 60.55, held 60, target 61: 0.45 + 0.12 = 0.57 > 0.55, so 60 stays.
    if (currentNote.has_value()
        && isPermittedNote (*currentNote, permittedClasses)
        && *currentNote != target
        && std::abs (detectedNote - target) + hysteresisSemitones > std::abs (detectedNote - *currentNote))
    {
        target = *currentNote;
    }

    // An empty currentNote never equals target, so the first voiced frame always starts a fresh
    // hold.
    if (target == currentNote)
    {
        heldSeconds += hopSeconds;
    }
    else
    {
        currentNote = target;
        heldSeconds = 0.0;
    }

    // One-pole smoothing of the desired shift, with the time constant
    // growing from speed to speed + natural over the sustain ramp.
    const auto largest = notesGiven ? largestGivenCorrectionSemitones : largestCorrectionSemitones;
    const auto deviation = std::clamp ((double) target - detectedNote, -largest, largest);
    // amount is a percentage: target 62, detected 61.5, amount 100 gives 0.5 semitones.
    const auto desired = (double) params.amount * deviation * 0.01;
    // At heldSeconds 0.155 this is 0.5, adding half of natural to the time constant.
    const auto sustain = std::clamp ((heldSeconds - sustainStartSeconds) / sustainRampSeconds, 0.0, 1.0);
    const auto tau = 0.001 * ((double) params.speedMs + (double) params.natural * sustain);
    // A near-zero tau applies the desired correction at once instead of dividing by it. With hop
    // 0.005 s and tau 0.005 s, the coefficient is 1 − e⁻¹ ≈ 0.63.
    const auto coefficient = tau <= 0.0001 ? 1.0 : 1.0 - std::exp (-hopSeconds / tau);
    appliedCorrection += (desired - appliedCorrection) * coefficient;

    frame.periodSamples = sampleRate / reading.hz;
    frame.pitchRatio = std::exp2 (appliedCorrection / 12.0);
    frame.detectedHz = (float) reading.hz;
    frame.detectedNote = (float) detectedNote;
    frame.targetNote = (float) target;
    frame.correctionCents = (float) (100.0 * appliedCorrection);
    frame.confidence = (float) reading.confidence;
    frame.voiced = true;
    return frame;
}

} // namespace korvane
