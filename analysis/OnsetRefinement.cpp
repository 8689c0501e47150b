#include "OnsetRefinement.h"

#include <NoteSelection.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvane::analysis
{
namespace
{
// The detector's frames are 85 ms long and a hop apart, so they blur a quick
// glide into a note and miss the first periods after a breath. A window of a
// few periods of the note itself, stepped a millisecond at a time, dates the
// moment the pitch arrives far more closely; only the note and its
// neighbours are searched for, since the frames already said which note it is.
constexpr double periodsPerWindow = 3.0;
constexpr double searchedSemitones = 2.0;  // either side of the note
constexpr double periodicBelow = 0.2;      // normalised difference of a periodic window
constexpr double quietestMeanSquare = 1.0e-7; // -70 dBFS: below this nothing counts as sung

/** The pitch of one short window as a fractional MIDI note, or empty when the
    window is not clearly periodic with a period inside the searched lags. */
std::optional<double> shortWindowNote (const float* x, int window, int shortestLag, int longestLag, const OnsetQuestion& question)
{
    // Squared difference normalised by the energy of the two windows it
    // compares: 0 for a perfectly periodic signal, about 1 for noise, and
    // meaningful for each lag alone, so only the searched lags are computed.
    std::vector<double> normalised ((std::size_t) (longestLag - shortestLag + 1));
    double quietest = 0.0;

    for (int lag = shortestLag; lag <= longestLag; ++lag)
    {
        double difference = 0.0, energy = 0.0;

        for (int j = 0; j < window; ++j)
        {
            const double a = x[j], b = x[j + lag];
            difference += (a - b) * (a - b);
            energy += a * a + b * b;
        }

        quietest = lag == shortestLag ? energy : std::min (quietest, energy);
        normalised[(std::size_t) (lag - shortestLag)] = energy > 0.0 ? difference / energy : 1.0;
    }

    if (quietest / (2.0 * window) < quietestMeanSquare)
        return std::nullopt;

    const auto best = (std::size_t) std::distance (normalised.begin(), std::min_element (normalised.begin(), normalised.end()));

    // A minimum at the edge of the searched lags is a pitch outside them.
    if (normalised[best] > periodicBelow || best == 0 || best + 1 == normalised.size())
        return std::nullopt;

    const auto left = normalised[best - 1], centre = normalised[best], right = normalised[best + 1];
    const auto curvature = left - 2.0 * centre + right;
    const auto offset = curvature > 0.0 ? 0.5 * (left - right) / curvature : 0.0;
    const auto lag = (double) shortestLag + (double) best + offset;
    return 69.0 + 12.0 * std::log2 (question.sampleRate / lag / question.referenceHz);
}
} // namespace

std::optional<double> refineOnset (std::span<const float> input, std::int64_t firstSample, const OnsetQuestion& question)
{
    const auto noteHz = question.referenceHz * std::pow (2.0, (question.note - 69) / 12.0);
    const auto period = question.sampleRate / noteHz;
    const auto window = (int) std::ceil (periodsPerWindow * period);
    const auto shortestLag = (int) std::floor (period * std::pow (2.0, -searchedSemitones / 12.0));
    const auto longestLag = (int) std::ceil (period * std::pow (2.0, searchedSemitones / 12.0));

    if (shortestLag < 2)
        return std::nullopt;

    // Each estimate is dated at the middle of the samples it compares.
    const auto span = (double) window + period;
    const auto step = std::max (1.0, std::round (question.sampleRate / 1000.0));
    const auto steps = (int) std::floor (question.reachSamples / step);
    std::vector<bool> onNote ((std::size_t) (2 * steps + 1), false);
    const auto firstCentre = question.aroundSample - steps * step;

    for (int k = 0; k <= 2 * steps; ++k)
    {
        const auto start = (std::int64_t) std::llround (firstCentre + k * step - 0.5 * span) - firstSample;

        if (start < 0 || start + window + longestLag > (std::int64_t) input.size())
            continue;

        const auto note = shortWindowNote (input.data() + start, window, shortestLag, longestLag, question);
        onNote[(std::size_t) k] = note && nearestPermittedNote (*note, question.keyIndex, question.scaleIndex) == question.note;
    }

    // The stretch on the note that holds the frames' start, or else the first
    // one after it; then back to where that stretch began.
    auto k = (std::size_t) steps;

    while (k < onNote.size() && ! onNote[k])
        ++k;

    if (k == onNote.size())
        return std::nullopt;

    while (k > 0 && onNote[k - 1])
        --k;

    if (k == 0)
        return std::nullopt;

    return firstCentre + (double) k * step;
}

} // namespace korvane::analysis
