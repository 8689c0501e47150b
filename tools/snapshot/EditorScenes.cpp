// Scenes of the whole plug-in window in named states at its three reference
// sizes. The processor publishes analysis frames through the same call its
// block routine uses and the editor refreshes as its timer would, so each
// picture shows exactly what a host would show in that state.
#include "Scenes.h"

#include "editor/KorvaneEditor.h"
#include "plugin/KorvaneProcessor.h"
#include "tools/offscreen/ComponentImage.h"

#include <cmath>
#include <memory>

namespace korvane::snapshot
{
namespace
{
/** A processor with its editor, torn down the way a plug-in wrapper does it. */
struct Window
{
    KorvaneProcessor processor;
    std::unique_ptr<KorvaneEditor> editor;

    Window (int width, int height, const Product& product = korvaneProduct) : processor (product)
    {
        editor.reset (dynamic_cast<KorvaneEditor*> (processor.createEditorIfNeeded()));
        editor->stopTimer(); // refreshes are driven explicitly below
        editor->setSize (width, height);
    }

    ~Window()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void refresh (const AnalysisFrame& frame, bool clipped = false)
    {
        processor.publishAnalysisFrame (frame);

        if (clipped)
            processor.outputClipped.store (true);

        editor->timerCallback();
    }

    void setParameter (const char* id, float plainValue)
    {
        if (auto* parameter = processor.valueTreeState.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }
};

AnalysisFrame makeFrame (float detectedNote, float targetNote, float correctionCents, bool voiced)
{
    AnalysisFrame f;
    f.voiced = voiced;

    if (voiced)
    {
        f.detectedNote = detectedNote;
        f.targetNote = targetNote;
        f.correctionCents = correctionCents;
        f.detectedHz = 440.0f * std::pow (2.0f, (detectedNote - 69.0f) / 12.0f);
        f.confidence = 0.9f;
    }

    return f;
}

/** Silence, then a C4 sung sharp with vibrato that the correction pulls onto
    the note, ending on the 40-cents-sharp, fully corrected frame. */
void singCorrectedNote (Window& w)
{
    constexpr int silentTicks = 24;

    for (int k = 0; k < DisplayState::historyLength - 1; ++k)
    {
        if (k < silentTicks)
        {
            w.refresh (makeFrame (0.0f, 0.0f, 0.0f, false));
            continue;
        }

        const auto t = (float) (k - silentTicks);
        const auto deviation = 35.0f + 12.0f * std::sin (t * 0.35f);      // cents above C4
        const auto pulled = 1.0f - std::exp (-t / 6.0f);                   // correction settling in
        w.refresh (makeFrame (60.0f + deviation / 100.0f, 60.0f, -deviation * pulled * 0.95f, true));
    }

    w.refresh (makeFrame (60.4f, 60.0f, -40.0f, true));
}

using Pose = void (*) (Window&);

struct State
{
    const char* name;
    const char* description;
    Pose pose;
};

const State states[] {
    { "no-note", "waiting for a note, empty history", [] (Window& w) { w.refresh (makeFrame (0.0f, 0.0f, 0.0f, false)); } },
    { "voiced", "a corrected note: readouts, meter and history", [] (Window& w) { singCorrectedNote (w); } },
    { "clip", "no note, output clip lamp lit", [] (Window& w) { w.refresh (makeFrame (0.0f, 0.0f, 0.0f, false), true); } },
    { "bypass", "a corrected note with BYPASS on", [] (Window& w) {
          w.setParameter ("bypass", 1.0f);
          singCorrectedNote (w);
      } },
    { "about", "the about panel open over the window", [] (Window& w) {
          w.refresh (makeFrame (0.0f, 0.0f, 0.0f, false));
          w.editor->openAboutPanel();
      } },
};

struct Size
{
    int width, height;
};

const Size sizes[] { { 960, 620 }, { 1440, 930 }, { 816, 527 } };

std::vector<Scene> makeWindowScenes()
{
    std::vector<Scene> scenes;

    for (const auto& state : states)
    {
        for (const auto size : sizes)
        {
            const auto sizeText = juce::String (size.width) + "x" + juce::String (size.height);
            const auto pose = state.pose;

            scenes.push_back ({ "window-" + juce::String (state.name) + "-" + sizeText,
                                "whole window at " + sizeText + ": " + state.description,
                                [pose, size] (float scale) {
                                    Window w (size.width, size.height);
                                    pose (w);
                                    return renderComponentToImage (*w.editor, scale);
                                } });
        }
    }

    // Korvane Live's window: the same panel with LIVE after the name, here
    // with notes given over MIDI choosing the target.
    scenes.push_back ({ "window-live-midi-960x620", "Korvane Live at 960x620: a note corrected to a note held over MIDI",
                        [] (float scale) {
                            Window w (960, 620, korvaneLiveProduct);
                            for (int k = 0; k < DisplayState::historyLength; ++k)
                            {
                                auto frame = makeFrame (57.39f + 0.08f * std::sin ((float) k * 0.35f), 58.0f, 61.0f, true);
                                frame.notesGiven = true;
                                w.refresh (frame);
                            }
                            return renderComponentToImage (*w.editor, scale);
                        } });

    return scenes;
}

const SceneRegistration windowScenes { makeWindowScenes() };
} // namespace
} // namespace korvane::snapshot
