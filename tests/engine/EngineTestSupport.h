#pragma once

#include "CorrectionEngine.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvane
{

/** Reaches the engine's internal state where a behaviour can only be pinned
    from inside (hold time, the note being targeted, the frame history). */
struct CorrectionEngineProbe
{
    /** Runs one frame decision as if the detector had just reported hz (0 = unvoiced). */
    static const AnalysisFrame& decide (CorrectionEngine& engine, double hz, double confidence = 0.99)
    {
        engine.detector.detectedHz = hz;
        engine.detector.confidence = hz > 0.0 ? confidence : 0.0;
        engine.detector.voiced = hz > 0.0;
        engine.decideFrame();
        return newestFrame (engine);
    }

    static const AnalysisFrame& newestFrame (const CorrectionEngine& engine)
    {
        return engine.frames[(std::size_t) ((engine.frameCount - 1) & (CorrectionEngine::frameHistorySize - 1))];
    }

    static std::uint64_t frameCount (const CorrectionEngine& engine) { return engine.frameCount; }
    static double& heldSeconds (CorrectionEngine& engine) { return engine.heldSeconds; }
    static double& appliedCorrection (CorrectionEngine& engine) { return engine.appliedCorrection; }
    static std::optional<std::int32_t>& currentNote (CorrectionEngine& engine) { return engine.currentNote; }
    static void setEpochTracking (CorrectionEngine& engine, bool on) { engine.epochTracking = on; }
    static std::int64_t ringSize (const CorrectionEngine& engine) { return engine.ringSize; }
    static std::int32_t analysisLookahead (const CorrectionEngine& engine) { return engine.analysisLookahead; }
    static const PitchDetector& detector (const CorrectionEngine& engine) { return engine.detector; }
    static PitchDetector& detector (CorrectionEngine& engine) { return engine.detector; }
    static const LinearRamp& mixRamp (const CorrectionEngine& engine) { return engine.mixRamp; }
    static const LinearRamp& gainRamp (const CorrectionEngine& engine) { return engine.gainRamp; }
    static double inputRingAt (const CorrectionEngine& engine, std::int64_t index)
    {
        return engine.inputRing[(std::size_t) (index & engine.ringMask)];
    }
};

namespace test
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    inline std::vector<double> sine (double hz, double fs, std::size_t length, double amplitude = 0.5)
    {
        std::vector<double> out (length);
        for (std::size_t i = 0; i < length; ++i)
            out[i] = amplitude * std::sin (twoPi * hz * (double) i / fs);
        return out;
    }

    /** A voice-like harmonic tone: a few decaying harmonics. */
    inline std::vector<double> harmonicTone (double hz, double fs, std::size_t length, double amplitude = 0.4)
    {
        std::vector<double> out (length);
        for (std::size_t i = 0; i < length; ++i)
        {
            const auto phase = twoPi * hz * (double) i / fs;
            out[i] = amplitude * (0.6 * std::sin (phase) + 0.25 * std::sin (2.0 * phase + 0.3) + 0.1 * std::sin (3.0 * phase + 1.1));
        }
        return out;
    }

    /** Deterministic white noise in [-amplitude, amplitude]. */
    inline std::vector<double> noise (std::size_t length, double amplitude, std::uint32_t seed = 12345u)
    {
        std::vector<double> out (length);
        auto state = seed;
        for (auto& v : out)
        {
            state = state * 1664525u + 1013904223u;
            v = amplitude * (2.0 * (double) (state >> 8) / 16777216.0 - 1.0);
        }
        return out;
    }

    /** Runs a signal through the engine; onSample sees each output and whether a frame completed. */
    inline std::vector<double> process (CorrectionEngine& engine, const std::vector<double>& input,
                                        const std::function<void (std::size_t, double, bool)>& onSample = {})
    {
        std::vector<double> out (input.size());
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            auto x = input[i];
            const auto frame = engine.processSample (x);
            out[i] = x;
            if (onSample)
                onSample (i, x, frame);
        }
        return out;
    }

    /** Frequency from interpolated rising zero crossings over [begin, end). */
    inline double measureFrequency (const std::vector<double>& signal, double fs, std::size_t begin, std::size_t end)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (auto i = begin + 1; i < end; ++i)
        {
            if (signal[i - 1] < 0.0 && signal[i] >= 0.0)
            {
                const auto t = (double) (i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]);
                if (first < 0.0)
                    first = t;
                last = t;
                ++crossings;
            }
        }
        return crossings > 1 ? (crossings - 1) * fs / (last - first) : 0.0;
    }

    inline double rms (const std::vector<double>& signal, std::size_t begin, std::size_t end)
    {
        double sum = 0.0;
        for (auto i = begin; i < end; ++i)
            sum += signal[i] * signal[i];
        return std::sqrt (sum / (double) (end - begin));
    }

    inline CorrectionEngine makeEngine (double fs, EngineParams params = {})
    {
        CorrectionEngine engine;
        engine.setParameters (params);
        engine.prepare (fs);
        return engine;
    }

    inline EngineParams hardTuning()
    {
        EngineParams p;
        p.speedMs = 0.0f;
        p.natural = 0.0f;
        p.amount = 100.0f;
        return p;
    }
} // namespace test
} // namespace korvane
