#pragma once

#include <cmath>
#include <cstdint>

namespace korvane
{

/** The two ways the engine runs, chosen when it is made.

    Studio: a fixed latency of 0.16 s. Each analysis frame is centred on the
    input it describes and grains are cut 0.105 s behind the newest input,
    so every grain is decided with the pitch around it already known.

    Live: a fixed latency of at most 10 ms. Each analysis frame ends at the
    newest input (a window of two periods of the range's lowest frequency
    plus the lags, every few milliseconds), and each grain is decided from
    the newest frame just before its first output sample, cut around an
    epoch whose input has already arrived: taken from a whole number of
    periods earlier where a grain of two periods and its epoch search would
    not fit in the latency (voices below about 270 Hz at 10 ms). There the
    treated voice repeats the waveform of about 2.65 periods less the latency
    before (at 100 Hz, some 17 ms), which is the same where a note is held;
    the output itself stays sample-aligned with the latency.

    Both share the conditioning, the detector, the frame decision, the epoch
    search, the grain adding and the output mix; they differ only in the
    values below. */
struct EngineConfig
{
    enum class Timing
    {
        lookahead,   // studio: grains placed analysisLookahead behind the input
        causal,      // live: grains placed from the newest frame as their output nears
    };

    static constexpr double studioLatencySeconds = 0.16;
    static constexpr double studioLookaheadSeconds = 0.105;

    Timing timing = Timing::lookahead;
    double latencySeconds = studioLatencySeconds;     // the output delay, rounded up to whole samples
    double lookaheadSeconds = studioLookaheadSeconds; // lookahead only: how far behind the newest input grains are cut
    double hopSeconds = 0.0;                          // causal only: the time between analyses, rounded to whole filter blocks

    static constexpr EngineConfig studio() noexcept { return { Timing::lookahead, studioLatencySeconds, studioLookaheadSeconds, 0.0 }; }
    static constexpr EngineConfig live() noexcept { return { Timing::causal, 0.010, 0.0, 0.0025 }; }

    constexpr bool isCausal() const noexcept { return timing == Timing::causal; }
};

/** The fixed latency of a configuration at a (supported) rate, in whole
    samples: what the engine delays by and the shells report. */
inline std::int32_t latencySamples (const EngineConfig& config, double sampleRate) noexcept
{
    return (std::int32_t) std::ceil (config.latencySeconds * sampleRate);
}

} // namespace korvane
