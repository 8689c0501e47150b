// Proves that the per-sample path never touches the heap: global operator new
// is replaced for this test binary and counts while a flag is armed.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void* countedAllocate (std::size_t size)
{
    if (counting.load())
        allocations.fetch_add (1);
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace korvane;

TEST (Allocation, ProcessSampleNeverAllocates)
{
    // Sanity check that the counter works at all.
    counting = true;
    auto* probe = new int (3);
    counting = false;
    delete probe;
    ASSERT_EQ (allocations.exchange (0), 1);

    auto engine = test::makeEngine (44100.0);
    const auto tone = test::harmonicTone (231.0, 44100.0, 44100);
    const auto noise = test::noise (20000, 0.8);
    const double hostile[] { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e30, -20.0 };

    counting = true;
    for (int round = 0; round < 6; ++round)
    {
        EngineParams params;
        params.speedMs = (float) (round * 40);
        params.amount = round == 3 ? 0.0f : 100.0f;
        params.keyIndex = round;
        params.scaleIndex = round % 5;
        params.rangeIndex = round % 4;
        params.outputDb = (float) (round * 4 - 12);
        params.bypassed = round == 4;
        engine.setParameters (params);
        engine.setMixTarget (CorrectionEngine::mixTargetFor (params));
        engine.setGainTarget (CorrectionEngine::gainTargetFor (params));

        for (auto v : tone) { auto x = v; engine.processSample (x); }
        for (auto v : noise) { auto x = v; engine.processSample (x); }
        for (int i = 0; i < 10000; ++i) { auto x = hostile[i % 4]; engine.processSample (x); }
        for (int i = 0; i < 10000; ++i) { double x = 0.0; engine.processSample (x); }

        if (round % 2 == 1)
            engine.reset();
    }
    counting = false;

    EXPECT_EQ (allocations.load(), 0);
}
