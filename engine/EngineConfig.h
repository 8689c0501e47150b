#pragma once

#include <cmath>
#include <cstdint>

namespace korvane
{

/** The two ways the engine runs, chosen when it is made.

    Studio: a fixed latency of 0.16 s. Each analysis frame is centred on the
    input it describes and grains are cut 0.105 s behind the newest input,
    so every grain is decided with the pitch around it already known.

    Live: a fixed latency of at most 3 ms. Each analysis frame ends at the
    newest input (a window of two periods of the range's lowest frequency
    plus the lags, every few milliseconds). Each grain is decided from the
    newest frame just before its first output sample and read sample by
    sample as its input arrives; it is cut on a grid of waveform-matched
    anchors (the latest anchor plus whole periods), at the latest grid point
    it lags by at least the latency. The treated voice then lags its input
    by the latency to a period more (half a period more on average); where
    the grid point has not arrived when the grain is decided, its place is
    predicted from the anchor by the period just matched. The unvoiced and
    bypassed signal lags by the latency exactly.

    Both share the conditioning, the detector, the frame decision, the epoch
    search, the grain adding and the output mix; they differ in the values
    below and in the timing they choose. */
class EngineConfig
{
public:
    enum class Timing
    {
        lookahead,   // studio: grains placed analysisLookahead behind the input
        causal,      // live: grains placed from the newest frame as their output nears
    };

    static constexpr double studioLatencySeconds = 0.16;
    static constexpr double studioLookaheadSeconds = 0.105;

    /** The only two configurations: the engine is sized for these (the
        live input ring for its latency and its searches, at most a few
        analyses per run), not for any values one might write. */
    static constexpr EngineConfig studio() noexcept { return { Timing::lookahead, studioLatencySeconds, studioLookaheadSeconds, 0.0 }; }
    static constexpr EngineConfig live() noexcept { return { Timing::causal, 0.003, 0.0, 0.0025 }; }

    constexpr Timing timing() const noexcept { return timingUsed; }
    constexpr bool isCausal() const noexcept { return timingUsed == Timing::causal; }
    /** The output delay, rounded up to whole samples. */
    constexpr double latencySeconds() const noexcept { return latency; }
    /** Lookahead only: how far behind the newest input grains are cut. */
    constexpr double lookaheadSeconds() const noexcept { return lookahead; }
    /** Causal only: the time between analyses, rounded to whole filter blocks. */
    constexpr double hopSeconds() const noexcept { return hop; }

private:
    constexpr EngineConfig (Timing t, double latencyTime, double lookaheadTime, double hopTime) noexcept
        : timingUsed (t), latency (latencyTime), lookahead (lookaheadTime), hop (hopTime)
    {
    }

    Timing timingUsed;
    double latency;
    double lookahead;
    double hop;
};

/** The fixed latency of a configuration at a (supported) rate, in whole
    samples: what the engine delays by and the shells report. */
inline std::int32_t latencySamples (const EngineConfig& config, double sampleRate) noexcept
{
    return (std::int32_t) std::ceil (config.latencySeconds() * sampleRate);
}

} // namespace korvane
