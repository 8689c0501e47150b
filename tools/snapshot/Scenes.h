#pragma once

#include <JuceHeader.h>

#include <functional>
#include <vector>

namespace korvane::snapshot
{

/** One named picture the tool can render. */
struct Scene
{
    juce::String name;        // file name without ".png"; also what the command line selects
    juce::String description; // one line for --list
    std::function<juce::Image (float scale)> render;
};

/** All scenes registered so far, in registration order within each file. */
std::vector<Scene>& getScenes();

/** Registers scenes from a static object in any source file of the tool:
        static const SceneRegistration myScenes { { { "name", "what", render }, ... } }; */
struct SceneRegistration
{
    explicit SceneRegistration (std::vector<Scene> scenes);
};

} // namespace korvane::snapshot
