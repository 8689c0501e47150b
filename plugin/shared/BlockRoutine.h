#pragma once

// The block routine both plug-in shells run on the host's audio thread: the
// framework's processor (VST3, Standalone) and the native LV2 plug-in. Written
// once, without the framework, so the two formats cannot drift apart in what
// they do with a block: latch the parameters, fold in the host's bypass, set
// the ramp targets, run a pending reset, pass the first channel through the
// engine with each MIDI message applied at its sample, and report clipping and
// finished analysis frames.

#include <CorrectionEngine.h>
#include <HostSamples.h>
#include <SampleLimits.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

namespace korvane
{

/** Flush-to-zero and denormals-are-zero for the lifetime of the object, and
    the caller's floating-point control state restored afterwards: denormal
    arithmetic in the filters' decaying tails can cost a hundred times the
    normal time. The same bits the framework sets (MXCSR 0x8040 on x86-64,
    FPCR.FZ on 64-bit ARM). */
class ScopedFlushToZero
{
public:
    ScopedFlushToZero() noexcept
    {
       #if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u);
       #elif defined(__aarch64__)
        asm volatile ("mrs %0, fpcr" : "=r" (saved));
        asm volatile ("msr fpcr, %0" : : "r" (saved | (1ull << 24)));
       #endif
    }

    ~ScopedFlushToZero() noexcept
    {
       #if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
        _mm_setcsr (saved);
       #elif defined(__aarch64__)
        asm volatile ("msr fpcr, %0" : : "r" (saved));
       #endif
    }

    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;

private:
   #if defined(__aarch64__)
    std::uint64_t saved = 0;
   #else
    unsigned int saved = 0;
   #endif
};

/** One host block: the channel pointers (the first is processed, the others
    cleared), the block length, and whether the host asked for its bypass. */
template <typename Sample>
struct HostBlock
{
    Sample* const* channels = nullptr;
    int numChannels = 0;
    int numSamples = 0;
    bool hostBypass = false;
};

/** A block without MIDI: any range whose elements have samplePosition, data
    and numBytes members can stand in its place (the framework's MidiBuffer,
    the LV2 plug-in's view of its event port). */
struct NoMidiEvents
{
    struct Event
    {
        int samplePosition;
        const std::uint8_t* data;
        int numBytes;
    };

    const Event* begin() const noexcept { return nullptr; }
    const Event* end() const noexcept { return nullptr; }
};

/** Runs one host block through the engine, in place. Audio thread only;
    allocates, locks and waits for nothing.

    - prepared: false while the engine is unusable (never prepared, released,
      being prepared again); the block is then cleared to silence and neither
      the engine nor latchParameters is touched. A prepared block without
      channels is taken as one of no samples: its MIDI still counts.
    - resetRequested: a reset asked for by another thread, taken here after the
      new values are latched, so the reset lands on them without ramping.
    - latchParameters (): the live parameter values as an EngineParams record,
      read once per block.
    - onFrame (const AnalysisFrame&): every analysis frame finished in the
      block, as the engine's current frame at that sample.
    - midi: the block's MIDI messages in time order, each taken by the engine
      just before the sample at its position (positions outside the block
      count as its first or, after its last sample, its end), so notes given
      over MIDI take effect exactly where the host put them.

    Returns true when an output sample reached magnitude 1.0 (judged on the
    double value, before any rounding to the host's sample type). */
template <typename Sample, typename LatchParameters, typename FrameHandler, typename MidiEvents = NoMidiEvents>
bool runBlockRoutine (CorrectionEngine& engine, const std::atomic<bool>& prepared, std::atomic<bool>& resetRequested,
                      const HostBlock<Sample>& block, LatchParameters&& latchParameters, FrameHandler&& onFrame,
                      const MidiEvents& midi = {}) noexcept
{
    const ScopedFlushToZero flushToZero;

    // Through the channel pointers: the host's buffers may hold anything.
    const auto clearChannelsFrom = [&block] (int firstChannel) noexcept
    {
        for (int channel = firstChannel; channel < block.numChannels; ++channel)
            std::fill_n (block.channels[channel], std::max (0, block.numSamples), Sample {});
    };

    if (! prepared.load())
    {
        clearChannelsFrom (0);
        return false;
    }

    // Latch the parameters once per block. The host's bypass takes the same
    // latency-compensated path as the parameter, so both sound the same.
    EngineParams params = latchParameters();
    params.bypassed = params.bypassed || block.hostBypass;
    engine.setParameters (params);

    // Setting an unchanged target leaves a running ramp alone, so doing this
    // every block keeps the 8 ms fades independent of the block size.
    engine.setMixTarget (CorrectionEngine::mixTargetFor (params));
    engine.setGainTarget (CorrectionEngine::gainTargetFor (params));

    // After the new values are latched, so a reset lands on them without ramping.
    if (resetRequested.exchange (false))
        engine.reset();

    clearChannelsFrom (1);

    // Channel 0 through the engine in short runs of doubles, stopping at each
    // MIDI message. The engine calls back for every analysis frame finished
    // on the way, with the values in effect at that sample. A block without
    // channels has no samples to run, but its MIDI is still taken, at once:
    // a note-off lost there would leave its note held.
    auto* samples = block.numChannels > 0 ? block.channels[0] : nullptr;
    const auto numSamples = samples != nullptr ? std::max (0, block.numSamples) : 0;
    double run[CorrectionEngine::maxChunkLength];
    bool clipped = false;

    auto event = midi.begin();
    const auto eventsEnd = midi.end();
    const auto positionOf = [numSamples] (int samplePosition) noexcept { return std::clamp (samplePosition, 0, numSamples); };
    int position = 0;

    for (;;)
    {
        for (; event != eventsEnd && positionOf ((*event).samplePosition) <= position; ++event)
        {
            const auto& message = *event;
            if (message.numBytes > 0)
                engine.applyMidi (message.data, (std::size_t) message.numBytes);
        }

        if (position >= numSamples)
            break;

        const auto stop = event != eventsEnd ? positionOf ((*event).samplePosition) : numSamples;

        while (position < stop)
        {
            const auto count = std::min (CorrectionEngine::maxChunkLength, stop - position);

            widenSamples (samples + position, run, count);
            engine.processBlock (run, count, onFrame);
            clipped = narrowSamples (run, samples + position, count) || clipped;
            position += count;
        }
    }

    return clipped;
}

} // namespace korvane
