// The two hot parts on their own: one YIN analysis, and one grain.
#include "BenchSignals.h"
#include "CorrectionEngine.h"

#include <benchmark/benchmark.h>

namespace korvane
{
/** Bench access to the grain placement (same role as the tests' probe). */
struct CorrectionEngineProbe
{
    // Forwards one grain placement to the engine: a mark position, a period in samples and whether
    // the grain is voiced.
    static void placeGrain (CorrectionEngine& engine, double mark, double period, bool voiced)
    {
        engine.placeGrain (mark, period, voiced);
    }
    static void setSampleCounter (CorrectionEngine& engine, std::int64_t n) { engine.sampleCounter = n; }
};
} // namespace korvane

namespace
{
using namespace korvane;

void DetectorAnalysis (benchmark::State& state)
{
    PitchDetector detector;
    detector.prepare (48000.0);
    const auto input = bench::voicedSignal (48000.0, 0.2);
    std::size_t i = 0;
    // Feeds the 9600 samples of 0.2 s at 48 kHz until pushSample reports true, so the detector
    // holds real input before the timed analyses; the loop also stops if the signal runs out
    // first.
    while (i < input.size() && ! detector.pushSample (input[i]))
        ++i;

    for (auto _ : state)
    {
        // Each iteration is one analysis with the registered argument, 0 or 2.
        detector.analyse ((std::int32_t) state.range (0));
        benchmark::DoNotOptimize (detector.detectedHz);
    }
    state.counters["analyses_per_s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

void GrainSynthesis (benchmark::State& state)
{
    CorrectionEngine engine;
    engine.prepare (48000.0);
    const auto input = bench::voicedSignal (48000.0, 0.5);
    for (auto v : input)
    {
        auto x = v;
        // processSample works in place, so each sample goes through a copy and the input vector
        // stays unchanged.
        engine.processSample (x);
    }
    CorrectionEngineProbe::setSampleCounter (engine, 10000);

    // Marks advance by one 220 Hz period, about 218.18 samples, from 1000; after 51 grains, the
    // last at about 11909, the next step reaches about 12127 and wraps back to 1000.
    double mark = 1000.0;
    const auto period = 48000.0 / 220.0;
    for (auto _ : state)
    {
        CorrectionEngineProbe::placeGrain (engine, mark, period, true);
        mark += period;
        if (mark > 12000.0)
            mark = 1000.0;
    }
    state.counters["grains_per_s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (DetectorAnalysis)->Arg (0)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (GrainSynthesis)->Unit (benchmark::kMicrosecond);
