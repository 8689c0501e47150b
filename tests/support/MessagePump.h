#pragma once

#include <JuceHeader.h>

namespace juce
{
// The framework's own Linux dispatcher, which the plug-in client's message
// thread also uses; declared here so tests can run timers and async calls.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace korvane::test
{
/** Runs the message loop of the calling (message) thread for about ms milliseconds. */
inline void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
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
