// One full repaint of the plug-in window, children included, as the refresh
// timer requests it 30 times a second: at the design size and the largest
// size, with a note shown and both history curves full (the costliest state).
// "paints_per_second" is the headroom over the 30 the timer asks for.
#include <editor/KorvaneEditor.h>
#include <plugin/KorvaneProcessor.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
void EditorPaint (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    const auto height = (int) state.range (1);

    korvane::KorvaneProcessor processor;
    std::unique_ptr<korvane::KorvaneEditor> editor (dynamic_cast<korvane::KorvaneEditor*> (processor.createEditorIfNeeded()));

    if (editor == nullptr)
    {
        state.SkipWithError ("createEditor did not return a KorvaneEditor");
        return;
    }

    editor->stopTimer();
    editor->setSize (width, height);

    // A vibrato around a note 30 cents sharp, pulled onto the note: every
    // history slot voiced, so both curves have 160 points.
    for (int k = 0; k < korvane::DisplayState::historyLength; ++k)
    {
        korvane::AnalysisFrame frame;
        const auto deviation = 30.0f + 15.0f * std::sin ((float) k * 0.3f);
        frame.detectedNote = 60.0f + deviation / 100.0f;
        frame.targetNote = 60.0f;
        frame.correctionCents = -0.9f * deviation;
        frame.detectedHz = 266.0f;
        frame.confidence = 0.9f;
        frame.voiced = true;
        processor.publishAnalysisFrame (frame);
        processor.outputClipped.store (true);
        editor->timerCallback();
    }

    juce::Image image (juce::Image::ARGB, width, height, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }

    state.counters["paints_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);

    processor.editorBeingDeleted (editor.get());
}
} // namespace

BENCHMARK (EditorPaint)->Args ({ 960, 620 })->Args ({ 1440, 930 })->Unit (benchmark::kMillisecond);
