// The controls and the parameters stay in step both ways, double-clicks
// restore the defaults, and the about panel opens and closes as it should.
#include "EditorTestSupport.h"
#include "support/MessagePump.h"

#include "plugin/Parameters.h"

#include <cmath>
#include <memory>
#include <thread>

namespace korvane::test
{
namespace
{
struct KnobCase
{
    int index;
    const char* id;
    double moveTo;
    const char* movedText;
    float automateTo;
    double defaultValue;
};

const KnobCase knobCases[] {
    { 0, "speed", 120.0, "120.0 ms", 7.5f, 40.0 },
    { 1, "amount", 33.3, "33.3 %", 80.0f, 100.0 },
    { 2, "natural", 0.0, "0.0 %", 99.9f, 50.0 },
    { 3, "reference", 432.0, "432.0 Hz", 447.3f, 440.0 },
    { 4, "output", -6.5, "-6.5 dB", 11.0f, 0.0 },
};

juce::MouseEvent makeDoubleClick (juce::Component& target)
{
    const auto now = juce::Time::getCurrentTime();
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, centre, now, 2, false };
}
} // namespace

TEST (EditorWiring, KnobsAndParametersFollowEachOther)
{
    EditorHarness h;

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.id);
        auto& knob = h.editor->getKnob (c.index);

        knob.setValue (c.moveTo, juce::sendNotificationSync);
        EXPECT_NEAR (h.parameterValue (c.id), c.moveTo, 1.0e-4);
        auto* textBox = findTextBox (knob);
        ASSERT_NE (textBox, nullptr);
        EXPECT_EQ (textBox->getText(), c.movedText);

        h.setParameter (c.id, c.automateTo);
        EXPECT_NEAR (knob.getValue(), c.automateTo, 1.0e-4);

        h.editor->getKnob (c.index).mouseDoubleClick (makeDoubleClick (knob));
        EXPECT_NEAR (h.parameterValue (c.id), c.defaultValue, 1.0e-4);
        EXPECT_NEAR (knob.getValue(), c.defaultValue, 1.0e-4);
    }
}

// Automation from a thread other than the message thread reaches the
// controls asynchronously, as it does in a host.
TEST (EditorWiring, AutomationFromAnotherThreadMovesTheControls)
{
    EditorHarness h;

    std::thread automation ([&h] {
        h.setParameter ("output", -9.0f);
        h.setParameter ("scale", 3.0f);
        h.setParameter ("bypass", 1.0f);
    });

    // The three updates arrive in some order: wait until all have.
    EXPECT_TRUE (pumpMessagesUntil ([&] {
        return h.editor->getBypassButton().getToggleState() && h.editor->getSelector (1).getSelectedId() == 4
               && std::abs (h.editor->getKnob (4).getValue() + 9.0) < 1.0e-4;
    }));
    automation.join();
    EXPECT_NEAR (h.editor->getKnob (4).getValue(), -9.0, 1.0e-4);
    EXPECT_EQ (h.editor->getSelector (1).getSelectedId(), 4);
    EXPECT_TRUE (h.editor->getBypassButton().getToggleState());
}

TEST (EditorWiring, SelectorsListTheChoicesWithIdsFromOne)
{
    EditorHarness h;

    for (size_t k = 0; k < choiceParameters.size(); ++k)
    {
        const auto& info = choiceParameters[k];
        SCOPED_TRACE (info.id);
        auto& selector = h.editor->getSelector ((int) k);

        ASSERT_EQ (selector.getNumItems(), info.numItems);

        for (int j = 0; j < info.numItems; ++j)
        {
            EXPECT_EQ (selector.getItemId (j), j + 1);
            EXPECT_EQ (selector.getItemText (j), juce::String (info.items[j]));
        }

        EXPECT_EQ (selector.getSelectedId(), 1) << "default is the first choice";

        const auto last = info.numItems;
        selector.setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (h.parameterValue (info.id), 2.0f) << "the third item is choice index 2";

        h.setParameter (info.id, (float) (last - 1));
        EXPECT_EQ (selector.getSelectedId(), last);
    }
}

TEST (EditorWiring, BypassButtonTogglesTheParameterBothWays)
{
    EditorHarness h;
    auto& button = h.editor->getBypassButton();

    EXPECT_FALSE (button.getToggleState());

    button.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (h.parameterValue ("bypass"), 1.0f);
    EXPECT_TRUE (h.processor.getCurrentParameters().bypassed);

    button.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (h.parameterValue ("bypass"), 0.0f);

    h.setParameter ("bypass", 1.0f);
    EXPECT_TRUE (button.getToggleState());
    h.setParameter ("bypass", 0.0f);
    EXPECT_FALSE (button.getToggleState());
}

TEST (EditorWiring, AboutPanelOpensOnceAndClosesAsynchronously)
{
    EditorHarness h;
    auto& editor = *h.editor;

    editor.getAboutButton().triggerClick();
    pumpMessages (30);

    juce::Component::SafePointer<AboutOverlay> first (editor.getAboutOverlay());
    ASSERT_NE (first.getComponent(), nullptr);
    EXPECT_EQ (first->getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (first->getParentComponent(), &editor);
    EXPECT_GT (editor.getIndexOfChildComponent (first), editor.getIndexOfChildComponent (&editor.getBypassButton()))
        << "the overlay is in front of the controls";

    // A second click while open creates nothing.
    editor.getAboutButton().triggerClick();
    pumpMessages (30);
    EXPECT_EQ (editor.getAboutOverlay(), first.getComponent());
    int overlays = 0;

    for (auto* child : editor.getChildren())
        overlays += dynamic_cast<AboutOverlay*> (child) != nullptr ? 1 : 0;

    EXPECT_EQ (overlays, 1) << "exactly one overlay";

    // Resizing while open keeps the overlay over the whole window.
    editor.setSize (1440, 930);
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (0, 0, 1440, 930));
    EXPECT_FLOAT_EQ (first->getLayoutScale(), 1.5f);

    // Two close requests: nothing is destroyed from inside the callback, and
    // the overlay goes exactly once when the deferred calls run.
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    EXPECT_TRUE (first->keyPressed (escape));
    EXPECT_TRUE (first->keyPressed (escape));
    EXPECT_NE (first.getComponent(), nullptr);
    EXPECT_EQ (editor.getAboutOverlay(), first.getComponent());

    pumpMessages (50);
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (editor.getAboutOverlay(), nullptr);

    // Reopening gives a fresh overlay at the current size.
    editor.openAboutPanel();
    ASSERT_NE (editor.getAboutOverlay(), nullptr);
    EXPECT_EQ (editor.getAboutOverlay()->getBounds(), juce::Rectangle<int> (0, 0, 1440, 930));
    pumpMessages (30);
    EXPECT_NE (editor.getAboutOverlay(), nullptr) << "the earlier close requests must not reach the new overlay";
}

// The print and the live values cover the whole window behind the controls:
// the mouse (and with it tooltips, drags and double-clicks) must pass through
// them to the controls, and elsewhere reach the editor itself.
TEST (EditorWiring, TheMouseReachesTheControlsThroughThePaintedLayers)
{
    EditorHarness h;
    auto& editor = *h.editor;
    editor.setVisible (true); // hit-testing finds nothing in a hidden component

    for (int i = 0; i < 5; ++i)
    {
        auto& knob = editor.getKnob (i);
        EXPECT_EQ (editor.getComponentAt (knob.getBounds().getCentre()), &knob) << "knob " << i;
    }

    // A selector's text is a child of its own; the press still lands in the selector.
    for (auto* control : std::initializer_list<juce::Component*> { &editor.getSelector (2), &editor.getBypassButton() })
    {
        auto* found = editor.getComponentAt (control->getBounds().getCentre());
        EXPECT_TRUE (found == control || control->isParentOf (found)) << control->getName();
    }

    for (const auto point : { juce::Point<int> { 100, 440 }, { 700, 480 }, { 828, 46 }, { 480, 30 } }) // readouts, graph, lamp, title
        EXPECT_EQ (editor.getComponentAt (point), &editor) << point.toString();
}

// A close request still queued when the host closes the window must find
// the editor gone and do nothing: in particular it must not close the about
// panel of the editor the host opens next (which may well be built where the
// old one was).
TEST (EditorWiring, CloseRequestAfterTheEditorIsGoneIsHarmless)
{
    EditorHarness h;
    h.editor->openAboutPanel();
    ASSERT_NE (h.editor->getAboutOverlay(), nullptr);
    EXPECT_TRUE (h.editor->getAboutOverlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    h.processor.editorBeingDeleted (h.editor.get());
    h.editor.reset();

    // The host opens the window again before the message loop has run.
    h.editor.reset (dynamic_cast<KorvaneEditor*> (h.processor.createEditorIfNeeded()));
    ASSERT_NE (h.editor, nullptr);
    h.editor->openAboutPanel();
    juce::Component::SafePointer<AboutOverlay> reopened (h.editor->getAboutOverlay());
    ASSERT_NE (reopened.getComponent(), nullptr);

    // Messages run in order: once this one has, the stale request has run too.
    auto laterMessageRan = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([laterMessageRan] { *laterMessageRan = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return *laterMessageRan; }));

    EXPECT_NE (reopened.getComponent(), nullptr) << "the old editor's close request closed the new editor's panel";
    EXPECT_EQ (h.editor->getAboutOverlay(), reopened.getComponent());
    EXPECT_EQ (h.processor.getActiveEditor(), h.editor.get());
}
} // namespace korvane::test
