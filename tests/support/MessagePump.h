#pragma once

#include <JuceHeader.h>

// The framework's own Linux dispatcher, which the plug-in client's message
// thread also uses; declared here so tests can run timers and async calls.
// The framework 8 keeps it in its detail namespace.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace korvane::test
{
/** Handles the next message waiting on this thread's queue; false when none was. */
inline bool dispatchNextMessage()
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::detail::dispatchNextMessageOnSystemQueue (true);
   #else
    return juce::dispatchNextMessageOnSystemQueue (true);
   #endif
}

/** Runs the message loop of the calling (message) thread for about ms milliseconds. */
inline void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < end)
        if (! dispatchNextMessage())
            juce::Thread::sleep (1);
}

/** Runs the message loop until the condition holds, for at most timeoutMs
    milliseconds; returns whether it came true. For asynchronous results
    (timers, async updates), whose pace depends on the machine, this waits for
    the state instead of a fixed time. */
template <typename Condition>
bool pumpMessagesUntil (Condition&& condition, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        pumpMessages (5);
    }

    return true;
}
} // namespace korvane::test
