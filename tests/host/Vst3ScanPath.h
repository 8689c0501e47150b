#pragma once

// Finding the built VST3 the way a host does on a musician's machine: by
// scanning a folder that holds other vendors' plug-ins too, and picking
// Korvane by its identity rather than taking whatever comes first.

#include "ForeignVst3Module.h"
#include "Vst3ClassId.h"

#include <JuceHeader.h>

namespace korvane::test
{
/** A temporary VST3 folder laid out like a user's ~/.vst3: another vendor's
    plug-in first in name order, and Korvane's bundle (a link to the built
    one) inside a vendor folder. Removed again, without following the link,
    when it goes. */
class CrowdedVst3Folder
{
public:
    explicit CrowdedVst3Folder (const juce::File& korvaneBundle)
        : root (juce::File::createTempFile ("vst3-scan-path"))
    {
        const auto foreign = root.getChildFile (juce::String (foreignVst3Name) + ".vst3/Contents/x86_64-linux");
        const auto vendor = root.getChildFile ("Velmorin");

        ok = foreign.createDirectory().wasOk()
             && juce::File (KORVANE_FOREIGN_VST3_MODULE).copyFileTo (foreign.getChildFile (juce::String (foreignVst3Name) + ".so"))
             && vendor.createDirectory().wasOk()
             && korvaneBundle.isDirectory()
             && korvaneBundle.createSymbolicLink (vendor.getChildFile (korvaneBundle.getFileName()), true);
    }

    ~CrowdedVst3Folder() { root.deleteRecursively (false); }

    CrowdedVst3Folder (const CrowdedVst3Folder&) = delete;
    CrowdedVst3Folder& operator= (const CrowdedVst3Folder&) = delete;

    const juce::File root;
    bool ok = false;
};

/** Every plug-in the framework's VST3 host finds under the folder, in the
    order a host's scan lists them. */
inline void scanVst3Folder (juce::VST3PluginFormat& format, const juce::File& folder, juce::OwnedArray<juce::PluginDescription>& found)
{
    for (const auto& module : format.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false))
        format.findAllTypesForFile (found, module);
}

/** The identity hosts store in their projects for Korvane's VST3, from the
    manufacturer and plug-in codes of the build (KORVANE_PLUGIN_CODES, the two
    four-character codes one after the other). */
inline int korvaneVst3UniqueId (const char* codes = KORVANE_PLUGIN_CODES)
{
    return vst3UniqueIdFromCodes (codes);
}

inline bool isKorvane (const juce::PluginDescription& description, const char* codes = KORVANE_PLUGIN_CODES)
{
    return description.pluginFormatName == "VST3" && description.uniqueId == korvaneVst3UniqueId (codes);
}
} // namespace korvane::test
