#pragma once

#include "CorrectionEngine.h"

#include <tests/support/Measurements.h>
#include <tests/support/Signals.h>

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
    static const AnalysisFrame& newestFrame (const CorrectionEngine& engine)
    {
        return engine.frames[(std::size_t) ((engine.frameCount - 1) & (CorrectionEngine::frameHistorySize - 1))];
    }

    static std::uint64_t frameCount (const CorrectionEngine& engine) { return engine.frameCount; }
    static void setEpochTracking (CorrectionEngine& engine, bool on) { engine.epochTracking = on; }
    static std::int64_t ringSize (const CorrectionEngine& engine) { return engine.ringSize; }
    static std::int32_t analysisLookahead (const CorrectionEngine& engine) { return engine.analysisLookahead; }
    static std::int32_t detectorHop (const CorrectionEngine& engine) { return engine.detector.getHop(); }
    static const PitchDetector& detector (const CorrectionEngine& engine) { return engine.detector; }
    static PitchDetector& detector (CorrectionEngine& engine) { return engine.detector; }
    static const LinearRamp& mixRamp (const CorrectionEngine& engine) { return engine.mixRamp; }
    static const LinearRamp& gainRamp (const CorrectionEngine& engine) { return engine.gainRamp; }
    /** Overwrites the input ring's slots of the next `count` samples, which
        hold input too old to be read, with `value`: a read of input that has
        not arrived yet then shows. */
    static void poisonFuture (CorrectionEngine& engine, int count, double value)
    {
        for (int k = 0; k < count; ++k)
            engine.inputRing[(std::size_t) ((engine.sampleCounter + k) & engine.ringMask)] = value;
    }

    static double inputRingAt (const CorrectionEngine& engine, std::int64_t index)
    {
        return engine.inputRing[(std::size_t) (index & engine.ringMask)];
    }
};

namespace test
{
    /** The frame decision as the engine runs it at 48 kHz (a hop of 128
        samples at the decimated 12 kHz), fed with detector readings. */
    struct Decider
    {
        static constexpr double hopSeconds = 128.0 / 12000.0;

        FrameDecision decision;
        EngineParams params;

        /** One frame as if the detector had just reported hz (0 = unvoiced). */
        AnalysisFrame decide (double hz, double confidence = 0.99)
        {
            const DetectorReading reading { hz > 0.0, hz, hz > 0.0 ? confidence : 0.0 };
            return decision.decide (reading, params, scalePitchClasses (params.keyIndex, params.scaleIndex), false, hopSeconds, 48000.0);
        }
    };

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

    inline CorrectionEngine makeEngine (double fs, EngineParams params = {}, const EngineConfig& config = EngineConfig::studio())
    {
        CorrectionEngine engine (config);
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
