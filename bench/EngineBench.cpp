// Engine cost, reported as "x real time" (seconds of audio per CPU second).
#include "BenchSignals.h"
#include "CorrectionEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
using korvane::CorrectionEngine;

void runEngine (benchmark::State& state, bool voiced)
{
    const auto fs = (double) state.range (0);
    const auto seconds = 2.0;
    const auto input = voiced ? korvane::bench::voicedSignal (fs, seconds) : std::vector<double> ((std::size_t) (fs * seconds), 0.0);

    CorrectionEngine engine;
    korvane::EngineParams params;
    params.speedMs = 20.0f;
    engine.setParameters (params);
    engine.prepare (fs);

    // Host-sized blocks through the block call, as the plug-in drives it.
    std::vector<double> block (512);
    int frames = 0;

    for (auto _ : state)
    {
        engine.reset();
        for (std::size_t start = 0; start < input.size(); start += block.size())
        {
            const auto count = std::min (block.size(), input.size() - start);
            std::copy_n (input.begin() + (std::ptrdiff_t) start, count, block.begin());
            engine.processBlock (block.data(), (int) count, [&frames] (const korvane::AnalysisFrame&) { ++frames; });
        }
        benchmark::DoNotOptimize (block.data());
        benchmark::DoNotOptimize (frames);
    }

    state.counters["x_real_time"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void EngineVoiced (benchmark::State& state) { runEngine (state, true); }
void EngineSilence (benchmark::State& state) { runEngine (state, false); }
} // namespace

BENCHMARK (EngineVoiced)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);
BENCHMARK (EngineSilence)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);
