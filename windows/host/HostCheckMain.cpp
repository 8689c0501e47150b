// The Windows host check: the shared host check (tests/host/HostCheck.cpp)
// as a program of its own, cross-built with the module and run under Wine.
#include <tests/host/HostCheck.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    return korvane::hostcheck::run (juce::StringArray (argv + 1, argc - 1));
}
