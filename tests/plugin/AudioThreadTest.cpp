// The block routine must not allocate or lock: the host's audio thread has a
// deadline and any call into the allocator or a contended lock can miss it.
//
// This binary replaces the C allocator entry points (which operator new and
// the framework's HeapBlock both end in) and the pthread mutex and rwlock
// entry points with counting versions. Counting is armed only on the test
// thread and only around processBlock calls. What this proves: no heap
// allocation and no pthread mutex/rwlock acquisition (std::mutex, the
// framework's CriticalSection, the parameter store's lock) happens in the
// block routine. Spin locks built on atomics and system calls are not seen.
//
// Sanitizer builds bring their own allocator, so the counters are left out there.

#include "ProcessorTestSupport.h"

#include <tests/support/OptimiserBarrier.h>
#ifdef KORVANE_LV2_MODULE
 #include <tests/lv2/Lv2Module.h>
#endif
#include <tests/support/SanitizerBuild.h>

#include <atomic>
#include <functional>
#include <limits>
#include <mutex>

#if KORVANE_SANITIZER_ALLOCATOR
 #define KORVANE_COUNT_AUDIO_THREAD_CALLS 0
#else
 #define KORVANE_COUNT_AUDIO_THREAD_CALLS 1
#endif

#if KORVANE_COUNT_AUDIO_THREAD_CALLS
 #include <dlfcn.h>
 #include <malloc.h>
 #include <pthread.h>

namespace
{
thread_local bool counting = false;
std::atomic<long> allocationCount { 0 };
std::atomic<long> lockCount { 0 };

void countAllocation() noexcept
{
    if (counting)
        allocationCount.fetch_add (1);
}

void countLock() noexcept
{
    if (counting)
        lockCount.fetch_add (1);
}

/** The next definition of a lock function, looked up on first use. The
    dynamic loader's own locking does not come back through these wrappers. */
template <typename Function>
Function nextDefinition (std::atomic<Function>& cache, const char* name) noexcept
{
    auto function = cache.load();

    if (function == nullptr)
    {
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cache.store (function);
    }

    return function;
}

using MutexFunction = int (*) (pthread_mutex_t*);
using RwlockFunction = int (*) (pthread_rwlock_t*);
std::atomic<MutexFunction> nextMutexLock { nullptr }, nextMutexTrylock { nullptr };
std::atomic<RwlockFunction> nextReadLock { nullptr }, nextWriteLock { nullptr };
} // namespace

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    countAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    countAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

void free (void* pointer)
{
    __libc_free (pointer);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    countLock();
    return nextDefinition (nextMutexLock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    countLock();
    return nextDefinition (nextMutexTrylock, "pthread_mutex_trylock") (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    countLock();
    return nextDefinition (nextReadLock, "pthread_rwlock_rdlock") (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    countLock();
    return nextDefinition (nextWriteLock, "pthread_rwlock_wrlock") (lock);
}
} // extern "C"
#endif

namespace korvane::test
{
namespace
{
#if KORVANE_COUNT_AUDIO_THREAD_CALLS
struct Counts
{
    long allocations = 0, locks = 0;
};

template <typename Action>
Counts countDuring (Action&& action)
{
    const auto allocationsBefore = allocationCount.load();
    const auto locksBefore = lockCount.load();
    counting = true;
    action();
    counting = false;
    return { allocationCount.load() - allocationsBefore, lockCount.load() - locksBefore };
}

TEST (AudioThread, CountersSeeAllocationsAndLocks)
{
    // Deliberately faulty "audio code": each probe allocates or locks the way
    // a careless block routine would. If the counters missed any of them, the
    // zero counts below would prove nothing. The probes hand their pointers
    // to keepObserved, so an optimised build cannot drop the allocations.
    struct Probe
    {
        const char* what;
        std::function<void()> action;
        long allocations, locks;
    };

    std::mutex mutex;
    juce::CriticalSection section;
    void* (*volatile allocate) (size_t) = std::malloc;

    const Probe probes[] {
        { "malloc/free", [&] { auto* p = allocate (64); keepObserved (p); std::free (p); }, 1, 0 },
        { "new/delete", [] { auto p = std::make_unique<double> (1.0); keepObserved (p.get()); }, 1, 0 },
        { "a vector that grows", [] {
              std::vector<double> v;
              for (int i = 0; i < 3; ++i)
              {
                  v.push_back (i);
                  keepObserved (v.data());
              }
          }, 3, 0 },
        { "a framework heap block", [] { juce::HeapBlock<float> block (256); keepObserved (block.get()); }, 1, 0 },
        { "std::mutex", [&] { const std::lock_guard<std::mutex> guard (mutex); }, 0, 1 },
        { "juce::CriticalSection", [&] { const juce::ScopedLock scoped (section); }, 0, 1 },
    };

    for (const auto& probe : probes)
    {
        const auto counts = countDuring (probe.action);
        EXPECT_EQ (counts.allocations, probe.allocations) << probe.what;
        EXPECT_EQ (counts.locks, probe.locks) << probe.what;
    }

    // And nothing is counted outside countDuring.
    const auto before = allocationCount.load();
    keepObserved (std::make_unique<int> (1).get());
    EXPECT_EQ (allocationCount.load(), before);
}

TEST (AudioThread, BlockRoutineNeitherAllocatesNorLocks)
{
    constexpr int maximumBlock = 8192;
    const int blockSizes[] { 0, 1, 2, 3, 31, 64, 127, 128, 511, 512, 1000, 1024, 4096, 4097, 8191, 8192 };

    KorvaneProcessor processor, stateSource;
    setParameter (stateSource, "output", 3.0f);
    setParameter (stateSource, "scale", 1.0f);
    juce::MemoryBlock savedState;
    stateSource.getStateInformation (savedState);

    juce::AudioBuffer<float> floats (2, maximumBlock);
    juce::AudioBuffer<double> doubles (2, maximumBlock);
    juce::MidiBuffer midi;

    const auto fill = [&] (int round)
    {
        const auto signal = sine<float> (180.0 + 20.0 * (round % 4), 48000.0, (std::size_t) maximumBlock, 0.7, (std::size_t) (round * maximumBlock));

        for (int i = 0; i < maximumBlock; ++i)
        {
            floats.setSample (0, i, signal[(std::size_t) i]);
            doubles.setSample (0, i, signal[(std::size_t) i]);
            floats.setSample (1, i, 0.3f);
            doubles.setSample (1, i, 0.3);
        }
    };

    // Unprepared blocks take the silent path; it must be just as clean.
    fill (0);
    juce::AudioBuffer<float> unpreparedView (floats.getArrayOfWritePointers(), 2, 512);
    const auto unprepared = countDuring ([&] { processor.processBlock (unpreparedView, midi); });
    EXPECT_EQ (unprepared.allocations, 0);
    EXPECT_EQ (unprepared.locks, 0);

    processor.prepareToPlay (48000.0, maximumBlock);
    int step = 0;

    for (int round = 0; round < 6; ++round)
    {
        for (const auto size : blockSizes)
        {
            ++step;
            fill (step);

            // Between blocks, as a host's other threads would.
            const auto* id = ParameterIds::all[(std::size_t) step % ParameterIds::all.size()];
            auto* parameter = processor.valueTreeState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.1f : 0.9f);

            if (step % 7 == 0)
                processor.reset();

            if (step % 11 == 0)
                processor.setStateInformation (savedState.getData(), (int) savedState.getSize());

            juce::AudioBuffer<float> floatView (floats.getArrayOfWritePointers(), 2, size);
            juce::AudioBuffer<double> doubleView (doubles.getArrayOfWritePointers(), 2, size);

            // A stream of MIDI as hosts send it, notes to correct to among
            // controllers, pitch bends, damaged and system messages; filled
            // here, since filling a MidiBuffer allocates.
            midi.clear();
            const std::uint8_t streamed[][3] { { 0x90, 60, 100 }, { 0x91, 67, 80 }, { 0xB0, 64, 127 }, { 0xE0, 0, 64 },
                                               { 0x80, 60, 0 }, { 0x90, 64, 0 }, { 0xB0, 123, 0 }, { 0x9F, 70, 1 } };
            for (int k = 0; k < 8; ++k)
                midi.addEvent (streamed[(step + k) % 8], 3, (k * size) / 8);
            const std::uint8_t truncated[] { 0x90, 61 }, clock[] { 0xF8 }, dataOnly[] { 62, 90, 0 };
            midi.addEvent (truncated, 2, std::max (0, size - 1));
            midi.addEvent (clock, 1, size / 2);
            midi.addEvent (dataOnly, 3, 0);

            const auto counts = countDuring ([&]
            {
                switch (step % 4)
                {
                    case 0:  processor.processBlock (floatView, midi); break;
                    case 1:  processor.processBlock (doubleView, midi); break;
                    case 2:  processor.processBlockBypassed (floatView, midi); break;
                    default: processor.processBlockBypassed (doubleView, midi); break;
                }
            });

            EXPECT_EQ (counts.allocations, 0) << "block of " << size << " at step " << step;
            EXPECT_EQ (counts.locks, 0) << "block of " << size << " at step " << step;
        }
    }

    EXPECT_GT (processor.readAnalysisSnapshot().sequence, 0u) << "the publication path ran as well";
}

TEST (AudioThread, EveryRateRunsWithoutAllocatingOrLocking)
{
    // Each rate sizes the rings, the filters and the grain scratch differently;
    // the block routine must stay clean at all of them, hostile input included,
    // in both products.
    constexpr int maximumBlock = 8192;
    const int blockSizes[] { 0, 1, 127, 513, 4096, 8192 };
    const double rates[] { 4000.0, 8000.0, 22050.0, 44100.0, 88200.0, 96000.0, 192000.0, 384000.0, 500000.0 };

    for (const auto* product : { &korvaneProduct, &korvaneLiveProduct })
    {
        SCOPED_TRACE (product->name);
        KorvaneProcessor processor (*product);
        juce::MemoryBlock savedState;
        processor.getStateInformation (savedState);
        juce::AudioBuffer<double> buffer (1, maximumBlock);
        juce::MidiBuffer midi;

        for (const auto rate : rates)
        {
            processor.prepareToPlay (rate, maximumBlock);
            int step = 0;

            for (int round = 0; round < 3; ++round)
            {
                for (const auto size : blockSizes)
                {
                    ++step;
                    const auto signal = sine<float> (90.0 + 70.0 * round, rate, (std::size_t) maximumBlock, 0.8, (std::size_t) (step * maximumBlock));

                    for (int i = 0; i < maximumBlock; ++i)
                        buffer.setSample (0, i, i % 997 == 0 ? std::numeric_limits<double>::quiet_NaN() : (double) signal[(size_t) i]);

                    const auto* id = ParameterIds::all[(std::size_t) step % ParameterIds::all.size()];
                    auto* parameter = processor.valueTreeState.getParameter (id);
                    parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.05f : 0.95f);

                    if (step % 4 == 0)
                        processor.reset();

                    if (step % 5 == 0)
                        processor.setStateInformation (savedState.getData(), (int) savedState.getSize());

                    juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), 1, size);
                    const auto counts = countDuring ([&] { processor.processBlock (view, midi); });

                    EXPECT_EQ (counts.allocations, 0) << rate << " Hz, block of " << size;
                    EXPECT_EQ (counts.locks, 0) << rate << " Hz, block of " << size;
                }
            }
        }
    }
}
#ifdef KORVANE_LV2_MODULE
TEST (AudioThread, Lv2RunNeitherAllocatesNorLocks)
{
    // Both products' built LV2 modules' run() as hosts call it: any block
    // length, the controls and the host's bypass changed between blocks,
    // reactivations, hostile input, at several rates.
    constexpr std::uint32_t maximumBlock = 8192;
    const std::uint32_t blockSizes[] { 0, 1, 2, 127, 128, 129, 511, 512, 1000, 4097, 8192 };

    for (const auto& module : bothLv2Modules)
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (module.product);
        std::unique_ptr<Lv2Instance> plugin;

        // The module allocates when it is made, through the counted
        // allocator: a run() that allocated would be seen as well.
        const auto made = countDuring ([&] { plugin = std::make_unique<Lv2Instance> (rate, maximumBlock, true, module); });
        EXPECT_GT (made.allocations, 0) << "the counters see the module's allocations";

        // Before activation a block is silence; it must be just as clean.
        const auto inactive = countDuring ([&] { plugin->run (512); });
        EXPECT_EQ (inactive.allocations, 0);
        EXPECT_EQ (inactive.locks, 0);

        plugin->activate();
        int step = 0;

        for (int round = 0; round < 4; ++round)
        {
            for (const auto size : blockSizes)
            {
                ++step;
                const auto signal = sine<float> (110.0 + 60.0 * round, rate, maximumBlock, 0.9, (std::size_t) step * maximumBlock);

                for (std::uint32_t i = 0; i < maximumBlock; ++i)
                    plugin->input[i] = i % 1009 == 0 ? std::numeric_limits<float>::quiet_NaN() : signal[i];

                // Between blocks, as a host's control thread would.
                const auto& definition = parameterDefinitions[(std::size_t) step % numParameters];
                plugin->parameter (definition.id) = step % 2 == 0 ? definition.minimum : definition.maximum;
                plugin->controls[lv2::enabledPort] = step % 5 == 0 ? 0.0f : 1.0f;

                if (step % 13 == 0)
                {
                    plugin->deactivate();
                    plugin->activate();
                }

                // MIDI on the event port: notes among other messages and the
                // sustain pedal, one stamped past the end of the block; every
                // third block timed in beats, with the host's tempo.
                plugin->timeEventsInBeats (step % 3 == 0);

                if (step % 3 == 0)
                {
                    plugin->queueTempo (0, 0.0, 90.0f + (float) step);
                    plugin->queueMidiAtBeat (0.0, { 0x90, (std::uint8_t) (55 + step % 12), 100 });
                    plugin->queueMidiAtBeat (0.01, { 0xB0, 64, 127 });
                    plugin->queueMidiAtBeat (0.02, { 0x80, (std::uint8_t) (55 + step % 12), 0 });
                    plugin->queueMidiAtBeat (0.03, { 0xB0, 64, 0 });
                    plugin->queueMidiAtBeat (1e9, { 0xB0, 123, 0 });
                }
                else
                {
                    plugin->queueMidi (0, { 0x90, (std::uint8_t) (55 + step % 12), 100 });
                    plugin->queueMidi (size / 3, { 0xB0, 64, step % 2 == 0 ? (std::uint8_t) 127 : (std::uint8_t) 0 });
                    plugin->queueMidi (size / 3, { 0xB0, 1, 20 });
                    plugin->queueMidi (size / 2, { 0x80, (std::uint8_t) (55 + (step + 5) % 12), 0 });
                    plugin->queueMidi (size / 2, { 0xF8 });
                    plugin->queueMidi ((std::int64_t) size + 3, { 0xB0, 123, 0 });
                }

                const auto counts = countDuring ([&] { plugin->run (size); });
                EXPECT_EQ (counts.allocations, 0) << rate << " Hz, block of " << size << " at step " << step;
                EXPECT_EQ (counts.locks, 0) << rate << " Hz, block of " << size << " at step " << step;
            }
        }

        plugin->timeEventsInBeats (false);

        // And the analysis path was live: a steady tone at the defaults is detected.
        for (std::size_t k = 0; k < numParameters; ++k)
            plugin->parameter (parameterDefinitions[k].id) = parameterDefinitions[k].defaultValue;

        plugin->controls[lv2::enabledPort] = 1.0f;
        plugin->process (sine<float> (220.0, rate, (std::size_t) rate), 512);
        EXPECT_NEAR (plugin->meter (0), 220.0f, 1.0f) << "detected frequency at " << rate << " Hz";
    }
}
#endif
#else
TEST (AudioThread, BlockRoutineNeitherAllocatesNorLocks)
{
    GTEST_SKIP() << "sanitizer builds replace the allocator";
}

TEST (AudioThread, EveryRateRunsWithoutAllocatingOrLocking)
{
    GTEST_SKIP() << "sanitizer builds replace the allocator";
}

TEST (AudioThread, Lv2RunNeitherAllocatesNorLocks)
{
    GTEST_SKIP() << "sanitizer builds replace the allocator";
}
#endif

} // namespace
} // namespace korvane::test
