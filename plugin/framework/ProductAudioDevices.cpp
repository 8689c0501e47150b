// The framework's audio devices, compiled into each product rather than into
// the framework library the products share: the JACK client a Standalone app
// opens takes its name from the product it is compiled for ("Korvane",
// "Korvane Live"), which is how users find it in their patchbay.
#include <juce_audio_devices/juce_audio_devices.cpp>
