// korvane-snapshot: writes PNG pictures of the look's pieces in named states.
//
//   korvane-snapshot [--out DIR] [--scale S] [--system-fonts] [NAME-OR-PREFIX ...]
//   korvane-snapshot --list
//
// Without names every scene is rendered. Fonts are pinned to the same folders
// the rendering tests use, unless --system-fonts is given, so pictures from
// different machines compare.
#include "Scenes.h"

#include "tools/offscreen/ComponentImage.h"

#include <cstdlib>
#include <iostream>

namespace korvane::snapshot
{
// A function-local static, so it is constructed on first call, whichever SceneRegistration object
// runs first; every registration appends here and main only reads it after initialising the
// framework.
std::vector<Scene>& getScenes()
{
    static std::vector<Scene> scenes;
    return scenes;
}

// Scenes are appended in the order given and names are not checked for duplicates, so two scenes
// with one name would both be written to the same NAME.png.
SceneRegistration::SceneRegistration (std::vector<Scene> scenes)
{
    auto& all = getScenes();
    all.insert (all.end(), scenes.begin(), scenes.end());
}
} // namespace korvane::snapshot

namespace
{
// Relies on literal concatenation, so the macro must expand to a string literal; the result is a
// comma-separated folder list.
constexpr const char* pinnedFontFolders = KORVANE_LIBERATION_FONT_DIR ",/usr/share/fonts/truetype/inconsolata";

void printUsage()
{
    std::cout << "usage: korvane-snapshot [--out DIR] [--scale S] [--system-fonts] [NAME-OR-PREFIX ...]\n"
                 "       korvane-snapshot --list\n"
                 "Renders the named scenes (all when none is named) to DIR/NAME.png (default ./snapshots).\n";
}

// Case-sensitive prefix match against any wanted entry; an empty list selects every scene, and
// e.g. "menu" selects both "menu" and "menuBar.open".
bool selected (const juce::String& name, const juce::StringArray& wanted)
{
    if (wanted.isEmpty())
        return true;

    for (auto& w : wanted)
        if (name.startsWith (w))
            return true;

    return false;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
    auto scale = 1.0f;
    auto list = false;
    auto systemFonts = false;
    juce::StringArray wanted;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--help" || arg == "-h")
        {
            printUsage();
            return 0;
        }

        // An option that needs a value but comes last fails its own branch and lands in the
        // startsWith ("-") branch, so it is reported as incomplete; --list does not stop parsing,
        // so a later bad option still exits with 2.
        if (arg == "--list")
            list = true;
        else if (arg == "--system-fonts")
            systemFonts = true;
        else if (arg == "--out" && i + 1 < args.size())
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--scale" && i + 1 < args.size())
            scale = args[++i].getFloatValue();
        else if (arg.startsWith ("-"))
        {
            std::cerr << "unknown or incomplete option: " << arg << "\n";
            printUsage();
            return 2;
        }
        else
            wanted.add (arg);
    }

    // Written as a negation so NaN, for which every comparison is false, is rejected too.
    if (! (scale > 0.0f && scale <= 8.0f))
    {
        std::cerr << "--scale must be between 0 and 8\n";
        return 2;
    }

    // Must happen before the framework first scans for fonts.
    if (! systemFonts && std::getenv ("JUCE_FONT_PATH") == nullptr)
        setenv ("JUCE_FONT_PATH", pinnedFontFolders, 1);

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto& scenes = korvane::snapshot::getScenes();

    if (list)
    {
        for (auto& scene : scenes)
            std::cout << scene.name << "  " << scene.description << "\n";

        return 0;
    }

    // Exit codes: 2 for bad arguments, 1 when nothing matched or any write failed, 0 otherwise.
    int written = 0, failed = 0;

    for (auto& scene : scenes)
    {
        if (! selected (scene.name, wanted))
            continue;

        const auto file = outDir.getChildFile (scene.name + ".png");

        if (korvane::writeImageAsPng (scene.render (scale), file))
        {
            std::cout << file.getFullPathName() << "\n";
            ++written;
        }
        else
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            ++failed;
        }
    }

    if (written == 0 && failed == 0)
    {
        std::cerr << "no scene matches; try --list\n";
        return 1;
    }

    return failed == 0 ? 0 : 1;
}
