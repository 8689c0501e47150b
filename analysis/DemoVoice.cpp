#include "DemoVoice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace korvane::analysis
{
namespace
{
constexpr double twoPi = 6.283185307179586;

/** Formant centre frequencies and bandwidths of a sung vowel, Hz. */
struct Vowel
{
    std::array<double, 3> frequencyHz;
    std::array<double, 3> bandwidthHz;
};

// Average adult formants for five vowels: "ah", "eh", "ee", "oh", "oo".
constexpr std::array<Vowel, 5> vowels { { { { 730.0, 1090.0, 2440.0 }, { 80.0, 100.0, 140.0 } },
                                          { { 530.0, 1840.0, 2480.0 }, { 70.0, 100.0, 140.0 } },
                                          { { 300.0, 2250.0, 2900.0 }, { 60.0, 110.0, 150.0 } },
                                          { { 500.0, 850.0, 2500.0 }, { 70.0, 90.0, 140.0 } },
                                          { { 330.0, 870.0, 2250.0 }, { 60.0, 90.0, 130.0 } } } };

constexpr double leadInSeconds = 0.25;
constexpr double tailSeconds = 0.35;
constexpr double glideSeconds = 0.06;       // legato slide between two notes
constexpr double scoopSeconds = 0.12;       // rise into a note that starts a phrase
constexpr double scoopDepthSemitones = 1.2;
constexpr double vibratoRateHz = 5.4;
constexpr double vibratoDepthSemitones = 0.16;
constexpr double vibratoOnsetSeconds = 0.22;  // a singer settles before the vibrato starts
constexpr double vibratoMinimumNoteSeconds = 0.55;
constexpr double highestHarmonicHz = 5500.0;
constexpr double peakLevel = 0.5;

double smoothStep (double x)
{
    x = std::clamp (x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

/** Magnitude of a two-pole resonance at f, 1 at DC and F/B at its centre. */
double resonance (double f, double centreHz, double bandwidthHz)
{
    const auto c2 = centreHz * centreHz;
    const auto d = c2 - f * f;
    return c2 / std::sqrt (d * d + (bandwidthHz * f) * (bandwidthHz * f));
}

/** A deterministic white-noise source (a 32-bit linear congruential generator). */
struct Noise
{
    std::uint32_t state = 0x2545F491u;

    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 8388608.0 - 1.0;
    }
};

/** Where in the melody a moment falls. */
struct Position
{
    int note = -1;       // -1 before the first note or after the last
    double intoNote = 0; // seconds since the note began
    bool resting = true;
};

struct Timeline
{
    std::vector<double> starts;
    double totalSeconds = 0.0;

    explicit Timeline (const std::vector<DemoNote>& melody)
    {
        auto t = leadInSeconds;

        for (const auto& note : melody)
        {
            starts.push_back (t);
            t += note.seconds + note.restAfter;
        }

        totalSeconds = t + tailSeconds;
    }

    Position locate (const std::vector<DemoNote>& melody, double t) const
    {
        Position position;

        for (std::size_t i = 0; i < melody.size(); ++i)
        {
            if (t >= starts[i])
            {
                position.note = (int) i;
                position.intoNote = t - starts[i];
                position.resting = position.intoNote >= melody[i].seconds;
            }
        }

        return position;
    }
};

bool isLegatoInto (const std::vector<DemoNote>& melody, std::size_t next)
{
    return next > 0 && next < melody.size() && melody[next - 1].restAfter <= 0.0;
}

/** The pitch the singer aims at, in fractional MIDI notes: the missed note, a
    glide into the next legato note and a scoop into a phrase, before vibrato and drift. */
double aimedPitch (const std::vector<DemoNote>& melody, const Position& position)
{
    const auto index = (std::size_t) position.note;
    const auto& note = melody[index];
    const auto target = note.midiNote + note.detuneCents / 100.0;
    auto pitch = target;
    const auto glideStart = note.seconds - glideSeconds;

    if (isLegatoInto (melody, index + 1) && position.intoNote > glideStart)
    {
        const auto& next = melody[index + 1];
        pitch += (next.midiNote + next.detuneCents / 100.0 - target) * smoothStep ((position.intoNote - glideStart) / glideSeconds);
    }

    if (note.scoop)
        pitch -= scoopDepthSemitones * (1.0 - smoothStep (position.intoNote / scoopSeconds));

    return pitch;
}
} // namespace

const std::vector<DemoNote>& demoMelody()
{
    // Do-re-mi-sol, la-sol-fa-mi, re-mi-do in C major. Each note misses by 20
    // to 45 cents, always away from a semitone neighbour (E and B flat, F and C
    // sharp) so that the nearest note of the scale is still the intended one
    // even at the top of the vibrato.
    static const std::vector<DemoNote> melody {
        { 60, +32.0, 0.42, 0, 0.00, true },
        { 62, -27.0, 0.38, 1, 0.00, false },
        { 64, -38.0, 0.62, 0, 0.00, false },
        { 67, +24.0, 0.85, 3, 0.18, false },
        { 69, -42.0, 0.45, 0, 0.00, true },
        { 67, +36.0, 0.36, 2, 0.00, false },
        { 65, +30.0, 0.40, 1, 0.00, false },
        { 64, -22.0, 0.55, 0, 0.15, false },
        { 62, +45.0, 0.42, 3, 0.00, true },
        { 64, -33.0, 0.36, 1, 0.00, false },
        { 60, +28.0, 1.25, 0, 0.00, false },
    };

    return melody;
}

std::optional<double> sungPitchAt (const std::vector<DemoNote>& melody, double seconds)
{
    const Timeline timeline (melody);
    const auto position = timeline.locate (melody, seconds);

    if (position.note < 0 || position.resting)
        return std::nullopt;

    return aimedPitch (melody, position);
}

std::vector<float> synthesiseDemoVoice (double sampleRate)
{
    return synthesiseVoice (demoMelody(), sampleRate);
}

std::vector<float> synthesiseVoice (const std::vector<DemoNote>& melody, double sampleRate)
{
    const Timeline timeline (melody);
    const auto numSamples = (std::size_t) std::ceil (timeline.totalSeconds * sampleRate);

    std::vector<double> signal (numSamples, 0.0);
    std::array<double, 64> harmonicLevels {};
    int numHarmonics = 0;
    double phase = 0.0, vibratoPhase = 0.0, breathState = 0.0, envelope = 0.0;
    Noise noise;

    constexpr int controlInterval = 16; // harmonic levels are refreshed every 16 samples

    for (std::size_t n = 0; n < numSamples; ++n)
    {
        const auto t = (double) n / sampleRate;
        const auto position = timeline.locate (melody, t);

        // Pitch in fractional MIDI notes: the missed note, a glide into the next
        // legato note, a scoop into a phrase, vibrato, and a slow drift.
        double pitch = 60.0, loudness = 0.0;
        auto vowel = vowels[0];

        if (position.note >= 0)
        {
            const auto index = (std::size_t) position.note;
            const auto& note = melody[index];
            pitch = aimedPitch (melody, position);
            vowel = vowels[(std::size_t) note.vowel];

            const auto glideStart = note.seconds - glideSeconds;

            if (isLegatoInto (melody, index + 1) && position.intoNote > glideStart)
            {
                const auto& to = vowels[(std::size_t) melody[index + 1].vowel];
                const auto blend = smoothStep ((position.intoNote - glideStart) / glideSeconds);

                for (std::size_t f = 0; f < 3; ++f)
                {
                    vowel.frequencyHz[f] += (to.frequencyHz[f] - vowel.frequencyHz[f]) * blend;
                    vowel.bandwidthHz[f] += (to.bandwidthHz[f] - vowel.bandwidthHz[f]) * blend;
                }
            }

            if (note.seconds >= vibratoMinimumNoteSeconds)
            {
                const auto depth = vibratoDepthSemitones * smoothStep ((position.intoNote - vibratoOnsetSeconds) / 0.25)
                                 * (1.0 - smoothStep ((position.intoNote - glideStart) / glideSeconds));
                pitch += depth * std::sin (vibratoPhase);
            }

            pitch += 0.04 * std::sin (twoPi * 0.7 * t + 1.0) + 0.02 * std::sin (twoPi * 1.9 * t);
            loudness = position.resting ? 0.0 : 0.85 + 0.15 * std::cos (1.7 * (double) index);

            // A slight dip where one legato note hands over to the next.
            if (isLegatoInto (melody, index + 1) && ! position.resting)
                loudness *= 1.0 - 0.2 * std::sin (3.14159265 * std::clamp ((position.intoNote - glideStart) / glideSeconds, 0.0, 1.0));
        }

        // Attack and release follow the loudness with different speeds, so
        // phrases start within about 40 ms and die away over about 80 ms.
        const auto envelopeTime = loudness > envelope ? 0.012 : 0.025;
        envelope += (loudness - envelope) * (1.0 - std::exp (-1.0 / (envelopeTime * sampleRate)));

        const auto f0 = 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0);
        vibratoPhase += twoPi * (vibratoRateHz + 0.3 * std::sin (twoPi * 0.4 * t)) / sampleRate;
        phase += twoPi * f0 / sampleRate;

        if (phase > twoPi * 1.0e6)
            phase = std::fmod (phase, twoPi);

        if (n % controlInterval == 0)
        {
            const auto nyquistLimit = std::min (highestHarmonicHz, 0.45 * sampleRate);
            numHarmonics = std::clamp ((int) (nyquistLimit / f0), 1, (int) harmonicLevels.size());

            for (int h = 1; h <= numHarmonics; ++h)
            {
                const auto frequency = f0 * h;
                auto level = 1.0 / h; // glottal roll-off with lip radiation, about -6 dB per octave

                for (std::size_t f = 0; f < 3; ++f)
                    level *= resonance (frequency, vowel.frequencyHz[f], vowel.bandwidthHz[f]);

                harmonicLevels[(std::size_t) h - 1] = level;
            }
        }

        double voice = 0.0;

        for (int h = 1; h <= numHarmonics; ++h)
            voice += harmonicLevels[(std::size_t) h - 1] * std::sin (phase * h);

        // Breath: high-passed noise, a faint floor that grows under the voice.
        const auto white = noise.next();
        breathState += (white - breathState) * 0.3;
        const auto breath = (white - breathState) * (0.002 + 0.01 * envelope);

        signal[n] = voice * envelope * 0.02 + breath;
    }

    double peak = 0.0;

    for (auto s : signal)
        peak = std::max (peak, std::abs (s));

    const auto scale = peak > 0.0 ? peakLevel / peak : 0.0;
    std::vector<float> result (numSamples);

    for (std::size_t n = 0; n < numSamples; ++n)
        result[n] = (float) (signal[n] * scale);

    return result;
}

} // namespace korvane::analysis
