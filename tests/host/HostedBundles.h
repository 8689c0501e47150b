#pragma once

// Where the plug-ins the hosting tests load are: this build tree's own by
// default. KORVANE_TEST_ARTEFACTS (a Korvane_artefacts/<Config> folder) points
// the same host at another tree's, so one host program checks both the Debug
// and the Release plug-ins (tests/run_all.sh).

#include <JuceHeader.h>

#include <cmath>

namespace korvane::test
{
/** The two products, as the hosting tests find and judge them. */
enum class ProductKind { korvane, live };

struct HostedProduct
{
    const char* name;            // what hosts list
    const char* artefacts;       // the build's artefacts folder of the product
    const char* vst3Bundle;      // the bundle built in this tree
    const char* codes;           // manufacturer and plug-in codes, from which the VST3 class id derives
    const char* lv2Folder;       // the folder holding the built LV2 bundle; empty without LV2
    const char* lv2Uri;
    double latencySeconds;

    int latencyAt (double rate) const { return (int) std::ceil (latencySeconds * rate); }
};

inline const HostedProduct& hostedProduct (ProductKind kind)
{
   #ifdef KORVANE_LV2_FOLDER
    static const HostedProduct korvane { "Korvane", "Korvane_artefacts", KORVANE_VST3_BUNDLE, KORVANE_PLUGIN_CODES,
                                         KORVANE_LV2_FOLDER, KORVANE_LV2_URI, 0.16 };
    static const HostedProduct live { "Korvane Live", "KorvaneLive_artefacts", KORVANE_LIVE_VST3_BUNDLE, KORVANE_LIVE_PLUGIN_CODES,
                                      KORVANE_LIVE_LV2_FOLDER, KORVANE_LIVE_LV2_URI, 0.003 };
   #else
    static const HostedProduct korvane { "Korvane", "Korvane_artefacts", KORVANE_VST3_BUNDLE, KORVANE_PLUGIN_CODES, "", "", 0.16 };
    static const HostedProduct live { "Korvane Live", "KorvaneLive_artefacts", KORVANE_LIVE_VST3_BUNDLE, KORVANE_LIVE_PLUGIN_CODES, "", "", 0.003 };
   #endif
    return kind == ProductKind::live ? live : korvane;
}

/** Another tree's artefacts of the product (KORVANE_TEST_ARTEFACTS names
    Korvane's; the other product's sit beside them), or File() for this tree's. */
inline juce::File otherArtefacts (ProductKind kind = ProductKind::korvane)
{
    auto folder = juce::SystemStats::getEnvironmentVariable ("KORVANE_TEST_ARTEFACTS", {});

    if (folder.isEmpty())
        return {};

    if (kind == ProductKind::live)
        folder = folder.replace ("Korvane_artefacts", hostedProduct (kind).artefacts);

    return juce::File::getCurrentWorkingDirectory().getChildFile (folder);
}

inline juce::File builtVst3Bundle (ProductKind kind = ProductKind::korvane)
{
    const auto other = otherArtefacts (kind);
    const juce::File here (hostedProduct (kind).vst3Bundle);
    return other != juce::File() ? other.getChildFile ("VST3").getChildFile (here.getFileName()) : here;
}

#ifdef KORVANE_LV2_FOLDER
/** The folder holding the built LV2 bundle. */
inline juce::File builtLv2Folder (ProductKind kind = ProductKind::korvane)
{
    const auto other = otherArtefacts (kind);
    return other != juce::File() ? other.getChildFile ("LV2") : juce::File (hostedProduct (kind).lv2Folder);
}
#endif
} // namespace korvane::test
