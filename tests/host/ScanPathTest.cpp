// The built VST3 and LV2 among other vendors' plug-ins, as on a musician's
// machine: a host's scan lists them all, and Korvane is the one with its
// identity.

#include "HostedBundles.h"
#include "Lv2ScanPath.h"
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
#ifdef KORVANE_LV2_FOLDER
TEST (Lv2ScanPath, FindsKorvaneByItsUriAmongOtherPlugIns)
{
    const CrowdedLv2Folder folder (builtLv2Folder().getChildFile ("Korvane.lv2"));
    ASSERT_TRUE (folder.ok) << folder.root.getFullPathName();

    juce::LV2PluginFormat format;
    const auto uris = scanLv2Folder (format, folder.root);

    // The other vendor's plug-in and Korvane, after whatever the machine has
    // installed; the other one is listed before Korvane, so "the first" or
    // "the only one" would both pick the wrong plug-in.
    const auto foreignAt = uris.indexOf (KORVANE_FOREIGN_LV2_URI);
    const auto korvaneAt = uris.indexOf (KORVANE_LV2_URI);
    ASSERT_GE (foreignAt, 0) << uris.joinIntoString (" ");
    ASSERT_GE (korvaneAt, 0) << uris.joinIntoString (" ");
    EXPECT_LT (foreignAt, korvaneAt);
    EXPECT_EQ (uris.indexOf (KORVANE_LV2_URI, false, korvaneAt + 1), -1) << "Korvane is listed once";

    juce::OwnedArray<juce::PluginDescription> others;
    format.findAllTypesForFile (others, KORVANE_FOREIGN_LV2_URI);
    ASSERT_EQ (others.size(), 1);
    EXPECT_EQ (others[0]->name, foreignLv2Name);

    juce::OwnedArray<juce::PluginDescription> found;
    findKorvaneLv2 (format, uris, found);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "Korvane");
    EXPECT_EQ (found[0]->manufacturerName, "Velmorin");
    EXPECT_EQ (found[0]->fileOrIdentifier, KORVANE_LV2_URI);

    // The selected description is the one a host instantiates.
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getName(), "Korvane");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 1);
}
#endif

} // namespace
} // namespace korvane::test
