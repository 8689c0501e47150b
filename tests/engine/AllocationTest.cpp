// Proves that the per-sample path never touches the heap. The C allocator
// itself is interposed for this test binary (every operator new, and any
// library such as the FFT, ends up there) and counts while a flag is armed.
#include "EngineTestSupport.h"

#include "../support/OptimiserBarrier.h"
#include "../support/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

// Sanitizer builds bring their own allocator; the count runs in the others.
#if ! KORVANE_SANITIZER_ALLOCATOR

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void noteAllocation() noexcept
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
void* malloc (std::size_t size) { noteAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size) { noteAllocation(); return __libc_calloc (n, size); }
void* realloc (void* p, std::size_t size) { noteAllocation(); return __libc_realloc (p, size); }
void* memalign (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}
void free (void* p) { __libc_free (p); }
}

using namespace korvane;

TEST (Allocation, ProcessSampleNeverAllocates)
{
    // The counter must see both C and C++ allocations, or the zero below
    // proves nothing. The probes are handed to keepObserved: an optimised
    // build may otherwise drop an allocation whose result nobody reads.
    counting = true;
    auto* probe = new int (3);
    test::keepObserved (probe);
    auto* raw = std::malloc (16);
    test::keepObserved (raw);
    counting = false;
    delete probe;
    std::free (raw);
    ASSERT_EQ (allocations.exchange (0), 2);

    for (const auto& config : { EngineConfig::studio(), EngineConfig::live() })
    for (const auto fs : { 8000.0, 44100.0, 192000.0 })
    {
        SCOPED_TRACE (testing::Message() << (config.isCausal() ? "live at " : "studio at ") << fs);
        auto engine = test::makeEngine (fs, {}, config);
        const auto tone = test::harmonicTone (231.0, fs, (std::size_t) fs);
        const auto low = test::harmonicTone (58.0, fs, (std::size_t) (0.5 * fs));   // periods longer than the live latency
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
            for (auto v : low) { auto x = v; engine.processSample (x); }
            for (auto v : noise) { auto x = v; engine.processSample (x); }
            for (int i = 0; i < 10000; ++i) { auto x = hostile[i % 4]; engine.processSample (x); }
            for (int i = 0; i < 10000; ++i) { double x = 0.0; engine.processSample (x); }

            if (round % 2 == 1)
                engine.reset();
        }
        counting = false;

        EXPECT_EQ (allocations.exchange (0), 0);
    }
}

#else
TEST (Allocation, ProcessSampleNeverAllocates)
{
    GTEST_SKIP() << "sanitizer builds replace the allocator";
}
#endif
