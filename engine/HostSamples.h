#pragma once

// Moving a host's samples into the engine's doubles and back, once per
// sample of every block: compiled with the engine's load-time vector
// versions, which a plug-in shell's own build does not have.

namespace korvane
{

/** A host's samples as the engine's doubles. */
void widenSamples (const float* in, double* out, int count) noexcept;
void widenSamples (const double* in, double* out, int count) noexcept;

/** The engine's doubles as a host's samples. Returns whether any sample
    reached magnitude 1.0, judged on the double value (a float path must not
    flag 0.99999997, which rounds up to 1.0f). */
bool narrowSamples (const double* in, float* out, int count) noexcept;
bool narrowSamples (const double* in, double* out, int count) noexcept;

} // namespace korvane
