// The built VST3 among other vendors' plug-ins, as on a musician's machine:
// a host's scan lists them all, and Korvane is the one with its identity.

#include "HostedBundles.h"
#include "Vst3ScanPath.h"

#include <gtest/gtest.h>

namespace korvane::test
{
namespace
{
TEST (Vst3ScanPath, FindsKorvaneByItsIdentityAmongOtherPlugIns)
{
    const CrowdedVst3Folder folder (builtVst3Bundle());
    ASSERT_TRUE (folder.ok) << folder.root.getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    scanVst3Folder (format, folder.root, found);

    ASSERT_EQ (found.size(), 2) << "the other vendor's plug-in and Korvane";
    EXPECT_EQ (found[0]->name, foreignVst3Name) << "the other plug-in comes first, so 'the first' is not Korvane";
    EXPECT_EQ (found[0]->manufacturerName, foreignVst3Vendor);
    EXPECT_EQ (found[0]->numInputChannels, foreignVst3Channels);
    EXPECT_FALSE (isKorvane (*found[0]));

    const auto* korvane = found[1];
    EXPECT_TRUE (isKorvane (*korvane));
    EXPECT_EQ (korvane->name, "Korvane");
    EXPECT_EQ (korvane->manufacturerName, "Velmorin");
    EXPECT_EQ (korvane->version, KORVANE_VERSION);
    EXPECT_TRUE (korvane->fileOrIdentifier.endsWith ("Velmorin/Korvane.vst3")) << korvane->fileOrIdentifier;

    // The selected description is the one a host instantiates.
    juce::String error;
    auto instance = format.createInstanceFromDescription (*korvane, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getName(), "Korvane");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 1);
}
} // namespace
} // namespace korvane::test
