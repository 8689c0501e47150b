// The processor's block routine as a host drives it, float and double, at
// small, common and large block sizes; reported as "x real time".
#include "BenchSignals.h"
#include "MemoryFootprint.h"

#include <plugin/KorvaneProcessor.h>

#include <benchmark/benchmark.h>

namespace
{
template <typename Sample>
void runBlocks (benchmark::State& state, const korvane::Product& product)
{
    constexpr double fs = 48000.0;
    constexpr double seconds = 2.0;
    const auto blockSize = (int) state.range (0);
    const auto signal = korvane::bench::voicedSignal (fs, seconds);

    korvane::KorvaneProcessor processor (product);
    processor.setProcessingPrecision (std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                                     : juce::AudioProcessor::singlePrecision);
    processor.prepareToPlay (fs, blockSize);

    juce::AudioBuffer<Sample> buffer (1, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (std::size_t start = 0; start + (std::size_t) blockSize <= signal.size(); start += (std::size_t) blockSize)
        {
            auto* channel = buffer.getWritePointer (0);
            for (int i = 0; i < blockSize; ++i)
                channel[i] = (Sample) signal[start + (std::size_t) i];
            processor.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    state.counters["x_real_time"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

template <typename Sample>
void ProcessorBlocks (benchmark::State& state) { runBlocks<Sample> (state, korvane::korvaneProduct); }

/** Korvane Live's block routine, as a live host runs it (small blocks). */
void LiveProcessorBlocks (benchmark::State& state) { runBlocks<float> (state, korvane::korvaneLiveProduct); }
/** Memory of one more plug-in instance after preparation, as "bytes". A
    first instance is made beforehand: the framework's and the FFT planner's
    shared tables are paid once per process, not per instance. */
void instanceMemory (benchmark::State& state, const korvane::Product& product)
{
    auto first = std::make_unique<korvane::KorvaneProcessor> (product);
    first->prepareToPlay ((double) state.range (0), 512);
    for (auto _ : state)
    {
        const auto before = korvane::bench::heapBytesInUse();
        auto processor = std::make_unique<korvane::KorvaneProcessor> (product);
        processor->prepareToPlay ((double) state.range (0), 512);
        state.counters["bytes"] = (double) (korvane::bench::heapBytesInUse() - before);
        benchmark::DoNotOptimize (processor.get());
    }
}
void ProcessorMemory (benchmark::State& state) { instanceMemory (state, korvane::korvaneProduct); }
void LiveProcessorMemory (benchmark::State& state) { instanceMemory (state, korvane::korvaneLiveProduct); }
} // namespace

BENCHMARK (ProcessorMemory)->Arg (48000)->Arg (384000)->Iterations (1);
BENCHMARK (LiveProcessorMemory)->Arg (48000)->Arg (384000)->Iterations (1);
BENCHMARK (LiveProcessorBlocks)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (ProcessorBlocks, float)->Arg (32)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (ProcessorBlocks, double)->Arg (32)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond);
