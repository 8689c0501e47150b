// Engine cost, reported as "x real time" (seconds of audio per CPU second).
#include "BenchSignals.h"
#include "CorrectionEngine.h"
#include "MemoryFootprint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace
{
using korvane::CorrectionEngine;

void runEngine (benchmark::State& state, bool voiced, const korvane::EngineConfig& config = korvane::EngineConfig::studio(),
                std::size_t blockSize = 512)
{
    const auto fs = (double) state.range (0);
    const auto seconds = 2.0;
    const auto input = voiced ? korvane::bench::voicedSignal (fs, seconds) : std::vector<double> ((std::size_t) (fs * seconds), 0.0);

    CorrectionEngine engine (config);
    korvane::EngineParams params;
    params.speedMs = 20.0f;
    engine.setParameters (params);
    engine.prepare (fs);

    // Host-sized blocks through the block call, as the plug-in drives it.
    std::vector<double> block (blockSize);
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

/** Memory of one more prepared engine, object and rings, as "bytes". A
    first instance is made beforehand: the FFT planner's tables are shared by
    every instance in the process and paid once. */
void engineMemory (benchmark::State& state, const korvane::EngineConfig& config)
{
    auto first = std::make_unique<CorrectionEngine> (config);
    first->prepare ((double) state.range (0));
    for (auto _ : state)
    {
        const auto before = korvane::bench::heapBytesInUse();
        auto engine = std::make_unique<CorrectionEngine> (config);
        engine->prepare ((double) state.range (0));
        state.counters["bytes"] = (double) (korvane::bench::heapBytesInUse() - before);
        benchmark::DoNotOptimize (engine.get());
    }
}

void EngineMemory (benchmark::State& state) { engineMemory (state, korvane::EngineConfig::studio()); }
void EngineVoiced (benchmark::State& state) { runEngine (state, true); }
void EngineSilence (benchmark::State& state) { runEngine (state, false); }

/** The live configuration as a live host drives it: blocks of 64 samples. */
void LiveEngineVoiced (benchmark::State& state) { runEngine (state, true, korvane::EngineConfig::live(), 64); }
void LiveEngineSilence (benchmark::State& state) { runEngine (state, false, korvane::EngineConfig::live(), 64); }
void LiveEngineMemory (benchmark::State& state) { engineMemory (state, korvane::EngineConfig::live()); }
} // namespace

BENCHMARK (EngineVoiced)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);
BENCHMARK (EngineMemory)->Arg (48000)->Arg (384000)->Iterations (1);
BENCHMARK (EngineSilence)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);
BENCHMARK (LiveEngineVoiced)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);
BENCHMARK (LiveEngineMemory)->Arg (48000)->Arg (384000)->Iterations (1);
BENCHMARK (LiveEngineSilence)->Arg (48000)->Unit (benchmark::kMillisecond);
