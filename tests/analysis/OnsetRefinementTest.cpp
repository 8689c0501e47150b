// Dating a note's start from the input itself, a millisecond apart, where the
// analysis frames place it only to within a hop or two.
#include <OnsetRefinement.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

namespace korvane::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr double hopSeconds = 512.0 / rate; // one analysis hop at 48 kHz

/** A sine whose pitch follows a function of time (seconds), silent where it is empty. */
template <typename PitchAt>
std::vector<float> glide (double seconds, PitchAt pitchAt)
{
    std::vector<float> samples ((std::size_t) (seconds * rate));
    double phase = 0.0;

    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const auto note = pitchAt ((double) i / rate);

        if (! note)
            continue;

        phase += 440.0 * std::pow (2.0, (*note - 69.0) / 12.0) / rate;
        samples[i] = (float) (0.3 * std::sin (2.0 * std::numbers::pi * phase));
    }

    return samples;
}

TEST (OnsetRefinement, AnOnsetIsDatedFromTheInputWhereThePitchArrivesAtTheNote)
{
    // The frames' start is given a hop or two off, early or late; the refined
    // onset is where the pitch first lies nearest to the note (C major), well
    // inside the hop the MIDI file promises. After silence it comes a little
    // late: the window must be mostly on the note before it is periodic.
    using Pitch = std::optional<double>;
    struct Case
    {
        const char* label;
        int note;
        double framesSay;                  // seconds
        std::optional<double> arrives;     // seconds; empty: no onset to find
        std::function<Pitch (double)> pitchAt;
    };

    // C4 to E4 through a 60 ms glide from 0.5 s: E is nearest from 63 on, 3/4 of the way.
    auto legato = [] (double t) -> Pitch { return 60.0 + 4.0 * std::clamp ((t - 0.5) / 0.06, 0.0, 1.0); };

    const Case cases[] {
        { "legato glide, frames late", 64, 0.56, 0.545, legato },
        { "legato glide, frames early", 64, 0.52, 0.545, legato },
        { "after a breath", 67, 0.52, 0.5, [] (double t) -> Pitch { return t < 0.5 ? Pitch {} : Pitch { 67.2 }; } },
        { "scoop from a tone below", 72, 0.52, 0.535, [] (double t) -> Pitch {
              return t < 0.4 ? Pitch {} : Pitch { 70.0 + 2.0 * std::clamp ((t - 0.4) / 0.18, 0.0, 1.0) }; } },
        { "already on the note before the reach", 64, 0.5, {}, [] (double) -> Pitch { return 64.0; } },
        { "never on the note", 64, 0.5, {}, [] (double) -> Pitch { return 65.0; } },
        { "silence", 64, 0.5, {}, [] (double) -> Pitch { return {}; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto input = glide (1.0, c.pitchAt);
        const analysis::OnsetQuestion question { rate, 440.0, 0, 1, c.note, c.framesSay * rate, 3.0 * hopSeconds * rate };
        const auto onset = analysis::refineOnset (input, 0, question);

        ASSERT_EQ (onset.has_value(), c.arrives.has_value());

        if (c.arrives)
        {
            EXPECT_NEAR (*onset / rate, *c.arrives, hopSeconds / 3.0);
        }
    }

    // The input may be a kept stretch starting anywhere in the file.
    const auto whole = glide (1.0, legato);
    const std::span<const float> tail (whole.begin() + 20000, whole.end());
    const analysis::OnsetQuestion question { rate, 440.0, 0, 1, 64, 0.56 * rate, 3.0 * hopSeconds * rate };
    const auto fromWhole = analysis::refineOnset (whole, 0, question);
    const auto fromTail = analysis::refineOnset (tail, 20000, question);
    ASSERT_TRUE (fromWhole && fromTail);
    EXPECT_DOUBLE_EQ (*fromWhole, *fromTail);
}
} // namespace
} // namespace korvane::test
