#pragma once

#include <JuceHeader.h>

/*  Texts of the editor's readouts, kept apart from the painting so they can be
    checked on their own. The renderer's pitch plot names its notes with the
    same function. Pure functions, safe on any thread.
*/
namespace korvane
{
/** Note name and octave of a MIDI note number, rounded half to even first:
    69 -> "A4", 60.4 -> "C4", 61.5 -> "D4", 0 -> "C-1". A value that is not a
    finite note number in the int range gives "--", the same as no note. */
juce::String formatNoteName (float midiNote);

/** Applied correction in whole cents, half to even: "+" for values of at least 0,
    so 0.4 reads "+0" and -0.4 reads "0". Non-finite values give "--". */
juce::String formatCorrectionCents (float cents);

/** Detected frequency with one decimal place, e.g. "220.0 Hz". */
juce::String formatDetectedHz (float hz);
} // namespace korvane
