#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/KorvaneEditor.h"
#include "plugin/KorvaneProcessor.h"
#include "tools/offscreen/ComponentImage.h"

#include <memory>

namespace korvane::test
{
/** A processor with its editor, made and torn down the way a plug-in wrapper
    does it (the processor must hear about the editor's deletion first). */
struct EditorHarness
{
    KorvaneProcessor processor;
    std::unique_ptr<KorvaneEditor> editor;

    explicit EditorHarness (const Product& product = korvaneProduct) : processor (product)
    {
        editor.reset (dynamic_cast<KorvaneEditor*> (processor.createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr) << "createEditor must return a KorvaneEditor";
    }

    ~EditorHarness()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());

        editor.reset();
    }

    /** Sets a parameter from its plain value, as host automation would. */
    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float parameterValue (const char* id) const
    {
        return processor.valueTreeState.getRawParameterValue (id)->load();
    }

    juce::Image render()
    {
        return renderComponentToImage (*editor);
    }

    /** One refresh of the display, as the editor's timer does it. */
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    /** The processor publishes a frame (and flags a clip) the way its block
        routine does, then the editor refreshes once. */
    void show (const AnalysisFrame& frame, bool clipped = false)
    {
        processor.publishAnalysisFrame (frame);

        if (clipped)
            processor.outputClipped.store (true);

        tick();
    }
};

/** The slider's text box, whichever label class it is. */
inline juce::Label* findTextBox (juce::Slider& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

/** An analysis frame as the engine reports it. */
inline AnalysisFrame frame (float detectedNote, float targetNote, float correctionCents,
                            bool voiced = true, float detectedHz = 440.0f)
{
    AnalysisFrame f;
    f.detectedHz = detectedHz;
    f.detectedNote = detectedNote;
    f.targetNote = targetNote;
    f.correctionCents = correctionCents;
    f.confidence = voiced ? 0.9f : 0.0f;
    f.voiced = voiced;
    return f;
}

/** A frame in which no pitch was found. */
inline AnalysisFrame silentFrame()
{
    return frame (0.0f, 0.0f, 0.0f, false, 0.0f);
}
} // namespace korvane::test
