#pragma once

// Finding the built LV2 plug-in the way a host does on a musician's machine:
// the framework's LV2 host lists every plug-in of every bundle it knows (the
// system's folders as well as the one it is given), so Korvane is picked by
// its URI, never by its place in the list.

#include <JuceHeader.h>

#ifdef KORVANE_LV2_FOLDER
namespace korvane::test
{
inline constexpr const char* foreignLv2Name = "Aardvark Half Gain";

/** A temporary LV2 folder laid out like a user's ~/.lv2: another vendor's
    bundle (its URI sorts before Korvane's) and Korvane's bundle, both links
    to the built ones. Removed again, without following the links. */
class CrowdedLv2Folder
{
public:
    explicit CrowdedLv2Folder (const juce::File& korvaneBundle)
        : root (juce::File::createTempFile ("lv2-scan-path"))
    {
        ok = root.createDirectory().wasOk()
             && juce::File (KORVANE_FOREIGN_LV2_BUNDLE).isDirectory()
             && juce::File (KORVANE_FOREIGN_LV2_BUNDLE).createSymbolicLink (root.getChildFile ("aardvark.lv2"), true)
             && korvaneBundle.isDirectory()
             && korvaneBundle.createSymbolicLink (root.getChildFile ("Korvane.lv2"), true);
    }

    ~CrowdedLv2Folder() { root.deleteRecursively (false); }

    CrowdedLv2Folder (const CrowdedLv2Folder&) = delete;
    CrowdedLv2Folder& operator= (const CrowdedLv2Folder&) = delete;

    const juce::File root;
    bool ok = false;
};

/** The URIs of every plug-in the host knows after scanning the folder, in
    the order it lists them. */
inline juce::StringArray scanLv2Folder (juce::LV2PluginFormat& format, const juce::File& folder)
{
    return format.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false);
}

/** A product's description among everything the scan found: by its URI alone. */
inline void findKorvaneLv2 (juce::LV2PluginFormat& format, const juce::StringArray& uris,
                            juce::OwnedArray<juce::PluginDescription>& found, const char* productUri = KORVANE_LV2_URI)
{
    for (const auto& uri : uris)
        if (uri == productUri)
            format.findAllTypesForFile (found, uri);
}
} // namespace korvane::test
#endif
