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
} // namespace korvane::test
