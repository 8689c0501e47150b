#pragma once

// A sung vowel and a bowed string for tests and benchmarks, free of the
// framework. The vowel: a glottal
// pulse train through formant resonators, following a line of detuned notes
// with glides and optional vibrato. Its period holds two peaks of nearly equal
// height that trade places as the formants and the level drift, as a real
// voice's do, which is what an epoch chooser has to cope with.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::test
{

/** One sung note: a fractional MIDI note (A4 = 69 at 440 Hz) held for a time. */
struct SungNote
{
    double note;
    double seconds;
};

struct VoiceOptions
{
    double vibratoCents = 0.0;     // peak deviation of the vibrato
    double vibratoHz = 5.5;
    double glideSeconds = 0.04;    // pitch glide into each note after the first
    double level = 0.5;            // peak level, roughly
    double jitter = 0.0;           // each period's length varies by this share of it (standard deviation)
};

/** When a sung line's notes start, in samples at rate fs. */
inline std::vector<std::size_t> noteStarts (const std::vector<SungNote>& notes, double fs)
{
    std::vector<std::size_t> starts;
    double t = 0.0;

    for (const auto& n : notes)
    {
        starts.push_back ((std::size_t) std::llround (t * fs));
        t += n.seconds;
    }

    return starts;
}

/** A two-pole resonator with unity gain at its centre, its frequency set per sample. */
class Resonator
{
public:
    Resonator (double bandwidthHz, double fs) : radius (std::exp (-3.14159265358979323846 * bandwidthHz / fs)), rate (fs) {}

    double process (double x, double centreHz) noexcept
    {
        const auto theta = 2.0 * 3.14159265358979323846 * centreHz / rate;
        const auto y = (1.0 - radius) * x + 2.0 * radius * std::cos (theta) * y1 - radius * radius * y2;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double radius, rate, y1 = 0.0, y2 = 0.0;
};

namespace detail
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double closureWidth = 2e-4;   // half-widths of the two excitations, seconds
    constexpr double openingWidth = 5e-4;
    constexpr double openingPhase = 0.42;   // where in the period the glottis opens

    /** A short smooth pulse, distance in periods from its centre. */
    inline double pulse (double distance, double hz, double halfWidth) noexcept
    {
        const auto seconds = std::abs (distance) / hz;
        return seconds < halfWidth ? 0.5 + 0.5 * std::cos (pi * seconds / halfWidth) : 0.0;
    }

    inline double closurePulse (double phase, double hz) noexcept
    {
        return pulse (phase, hz, closureWidth) + pulse (phase - 1.0, hz, closureWidth);
    }

    inline double openingPulse (double phase, double hz) noexcept
    {
        return pulse (phase - openingPhase, hz, openingWidth) + pulse (phase + 1.0 - openingPhase, hz, openingWidth);
    }

    /** The formants: three resonators, the first strongest. */
    struct Formants
    {
        explicit Formants (double fs) : first (150.0, fs), second (200.0, fs), third (250.0, fs) {}

        double process (double source) noexcept
        {
            return first.process (source, 700.0) + 0.7 * second.process (source, 1150.0) + 0.3 * third.process (source, 2600.0);
        }

        Resonator first, second, third;
    };

    /** One steady period of the formants' response to one of the excitations. */
    template <typename Excitation>
    std::vector<double> steadyPeriod (double hz, double fs, Excitation excitation)
    {
        Formants formants (fs);
        const auto period = fs / hz;
        const auto settled = (std::size_t) (40.0 * period);
        std::vector<double> out;

        for (std::size_t i = 0; i < settled + (std::size_t) period; ++i)
        {
            const auto phase = std::fmod ((double) i / period, 1.0);
            const auto y = formants.process (excitation (phase, hz));
            if (i >= settled)
                out.push_back (y);
        }

        return out;
    }

    /** The opening's strength that makes the largest peak after the opening
        as high as the largest peak after the closure, at this pitch. */
    inline double balancedOpeningGain (double hz, double fs)
    {
        const auto closure = steadyPeriod (hz, fs, closurePulse);
        const auto opening = steadyPeriod (hz, fs, openingPulse);
        const auto n = closure.size();
        const auto peakNear = [n] (const std::vector<double>& v)
        {
            std::size_t at = 0;
            for (std::size_t i = 1; i < n; ++i)
                if (v[i] > v[at])
                    at = i;
            return at;
        };
        const auto closurePeak = peakNear (closure), openingPeak = peakNear (opening);
        const auto largestAround = [n] (const std::vector<double>& a, const std::vector<double>& b, double g, std::size_t centre)
        {
            auto best = -1e30;
            const auto reach = (std::ptrdiff_t) n / 10;
            for (auto k = -reach; k <= reach; ++k)
            {
                const auto i = (std::size_t) (((std::ptrdiff_t) centre + k + (std::ptrdiff_t) n) % (std::ptrdiff_t) n);
                best = std::max (best, a[i] + g * b[i]);
            }
            return best;
        };

        double low = 0.05, high = 20.0;
        for (int step = 0; step < 60; ++step)
        {
            const auto g = std::sqrt (low * high);
            if (largestAround (closure, opening, g, closurePeak) > largestAround (closure, opening, g, openingPeak))
                low = g;
            else
                high = g;
        }

        return std::sqrt (low * high);
    }
} // namespace detail

/** The sung vowel line. Deterministic. */
inline std::vector<double> sungVowel (const std::vector<SungNote>& notes, double fs, const VoiceOptions& options = {})
{
    using detail::pi;
    constexpr double fullTurn = 2.0 * pi;
    double total = 0.0;
    std::vector<double> openingGains;

    for (const auto& n : notes)
    {
        total += n.seconds;
        openingGains.push_back (detail::balancedOpeningGain (440.0 * std::exp2 ((n.note - 69.0) / 12.0), fs));
    }

    std::vector<double> out ((std::size_t) std::llround (total * fs));
    detail::Formants formants (fs);
    double phase = 0.0, noteStart = 0.0, previousNote = notes.empty() ? 69.0 : notes.front().note;
    double previousGain = openingGains.empty() ? 1.0 : openingGains.front();
    double closure = 1.0, opening = 1.0, periodScale = 1.0;
    std::uint32_t random = 2024u, jitterRandom = 77u;
    std::size_t index = 0;

    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double) i / fs;

        while (index + 1 < notes.size() && t >= noteStart + notes[index].seconds)
        {
            previousNote = notes[index].note;
            previousGain = openingGains[index];
            noteStart += notes[index].seconds;
            ++index;
        }

        // Pitch: a glide from the previous note, then the note with vibrato.
        const auto into = index == 0 || options.glideSeconds <= 0.0 ? 1.0 : std::min (1.0, (t - noteStart) / options.glideSeconds);
        const auto glide = 0.5 - 0.5 * std::cos (pi * into);
        const auto note = previousNote + (notes[index].note - previousNote) * glide;
        const auto vibrato = options.vibratoCents * 0.01 * std::sin (fullTurn * options.vibratoHz * t);
        const auto hz = 440.0 * std::exp2 ((note + vibrato - 69.0) / 12.0) * periodScale;
        phase += hz / fs;

        if (phase >= 1.0)
        {
            if (options.jitter > 0.0)
            {
                // Cycle-to-cycle jitter: each period's length drawn anew, about
                // normally (the sum of four uniform values).
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                {
                    jitterRandom = jitterRandom * 1664525u + 1013904223u;
                    sum += (double) (jitterRandom >> 8) / 16777216.0 - 0.5;
                }
                periodScale = 1.0 / (1.0 + options.jitter * sum * std::sqrt (3.0));
            }

            // A new period: the two excitations drift slowly against each
            // other and vary by about a percent from period to period.
            phase -= 1.0;
            const auto drift = 0.03 * std::sin (fullTurn * 1.3 * t);
            random = random * 1664525u + 1013904223u;
            const auto shimmer = 0.04 * ((double) (random >> 8) / 16777216.0 - 0.5);
            closure = 1.0 + drift + shimmer;
            opening = (1.0 - drift - shimmer) * (previousGain + (openingGains[index] - previousGain) * glide);
        }

        // The glottis excites the formants twice a period, sharply as it
        // closes and more softly as it opens, balanced so that the largest
        // peaks after each are about equally high.
        const auto source = closure * detail::closurePulse (phase, hz) + opening * detail::openingPulse (phase, hz);
        const auto level = options.level * (1.0 + 0.15 * std::sin (fullTurn * 0.41 * t + 2.0));
        out[i] = level * formants.process (source);
    }

    return out;
}

struct BowOptions
{
    double vibratoCents = 0.0;     // peak deviation of the vibrato
    double vibratoHz = 6.0;
    double glideSeconds = 0.03;    // the finger's slide into each note after the first
    double level = 0.4;            // peak level, roughly
};

/** A bowed string: the string's sawtooth-like motion (every harmonic k at
    1/k) through the body's resonances, whose fixed peaks raise and lower
    the harmonics as the pitch moves, with the bow's pressure swelling
    slowly and a little bow noise. Unlike the voice it has a sharp corner
    each period and no formant ringing between corners. Deterministic. */
inline std::vector<double> bowedString (const std::vector<SungNote>& notes, double fs, const BowOptions& options = {})
{
    using detail::pi;
    constexpr double fullTurn = 2.0 * pi;
    double total = 0.0;

    for (const auto& n : notes)
        total += n.seconds;

    // The body: resonances (Hz, bandwidth Hz, gain) over a gentle floor.
    struct Mode { double hz, bandwidth, gain; };
    constexpr Mode body[] { { 280.0, 40.0, 2.0 }, { 460.0, 60.0, 1.6 }, { 1000.0, 200.0, 1.2 }, { 2600.0, 600.0, 0.8 } };
    const auto bodyGain = [&body] (double hz)
    {
        auto gain = 0.35;
        for (const auto& m : body)
            gain += m.gain / (1.0 + ((hz - m.hz) / m.bandwidth) * ((hz - m.hz) / m.bandwidth));
        return gain;
    };

    std::vector<double> out ((std::size_t) std::llround (total * fs));
    double phase = 0.0, noteStart = 0.0, previousNote = notes.empty() ? 69.0 : notes.front().note;
    std::uint32_t random = 7u;
    std::size_t index = 0;
    const auto highest = std::min (0.45 * fs, 6000.0);

    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double) i / fs;

        while (index + 1 < notes.size() && t >= noteStart + notes[index].seconds)
        {
            previousNote = notes[index].note;
            noteStart += notes[index].seconds;
            ++index;
        }

        const auto into = index == 0 || options.glideSeconds <= 0.0 ? 1.0 : std::min (1.0, (t - noteStart) / options.glideSeconds);
        const auto note = previousNote + (notes[index].note - previousNote) * (0.5 - 0.5 * std::cos (pi * into));
        const auto vibrato = options.vibratoCents * 0.01 * std::sin (fullTurn * options.vibratoHz * t);
        const auto hz = 440.0 * std::exp2 ((note + vibrato - 69.0) / 12.0);
        phase += hz / fs;
        phase -= std::floor (phase);

        double y = 0.0;
        const auto harmonics = (int) (highest / hz);

        for (int k = 1; k <= harmonics; ++k)
            y += bodyGain (k * hz) / k * std::sin (fullTurn * k * phase);

        random = random * 1664525u + 1013904223u;
        const auto bowNoise = 0.02 * ((double) (random >> 8) / 16777216.0 - 0.5);
        const auto pressure = 1.0 + 0.2 * std::sin (fullTurn * 0.7 * t + 1.0);
        out[i] = options.level * 0.25 * (pressure * y + bowNoise);
    }

    return out;
}

} // namespace korvane::test
