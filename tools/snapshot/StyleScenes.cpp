// Scenes of the look's pieces on their own: palette, panel, knobs, buttons,
// readouts, the donation link and the about panel.
#include "Scenes.h"

#include "editor/ControlTable.h"
#include "editor/EditorLayout.h"
#include "editor/AboutOverlay.h"
#include "tools/offscreen/ComponentImage.h"
#include "tools/offscreen/HeadlessWindow.h"
#include "style/PitchLookAndFeel.h"

#include <memory>

namespace korvane::snapshot
{
namespace
{
/** A backdrop carrying the look-and-feel, so its children draw as in the window. */
class Stage final : public juce::Component
{
public:
    // The look-and-feel is set on the stage itself, so every piece added later draws with it
    // without setting its own; withPanel only decides whether paint lays the textured panel under
    // them.
    Stage (int width, int height, bool withPanel) : panel (withPanel)
    {
        setLookAndFeel (&lookAndFeel);
        setSize (width, height);
    }

    // Children are removed first and the look-and-feel is detached next, so when the lookAndFeel
    // member is destroyed after this body runs, no component still refers to it.
    ~Stage() override
    {
        pieces.clear();
        setLookAndFeel (nullptr);
    }

    // Takes ownership of the piece, places and shows it, and hands back a reference of the piece's
    // own type so a caller can go on setting it up; the reference stays valid as long as the
    // stage, because the vector holds the pointer and the object never moves.
    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> piece, juce::Rectangle<int> bounds)
    {
        // Taken before the move, since piece is empty once it is moved into the vector.
        auto& added = *piece;
        added.setBounds (bounds);
        addAndMakeVisible (added);
        pieces.push_back (std::move (piece));
        return added;
    }

    void paint (juce::Graphics& g) override
    {
        // Backdrop first, then the optional panel 4 pixels in from every edge, then paintExtra on
        // top of both; child pieces paint after all of this, over it.
        g.fillAll (juce::Colour (0xFF0B1E22));

        if (panel)
            drawPanel (g, getLocalBounds().toFloat().reduced (4.0f));

        if (paintExtra)
            paintExtra (g);
    }

    // Set by a scene to draw captions or shapes that are not components; empty means nothing
    // extra.
    std::function<void (juce::Graphics&)> paintExtra;

private:
    PitchLookAndFeel lookAndFeel;
    bool panel;
    std::vector<std::unique_ptr<juce::Component>> pieces;
};

/** One of the editor's knobs, by caption, without its readout: the range of
    its parameter (snapping nothing, so the position is exact) and its scale. */
std::unique_ptr<juce::Slider> makeKnob (const juce::String& caption, double position)
{
    // A caption that matches no entry in knobInfos leaves the slider with its default range and no
    // signed-scale property.
    auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob->setName (caption);
    knob->setRotaryParameters (editorLayout::knobStartAngle, editorLayout::knobEndAngle, true);

    for (const auto& info : knobInfos)
    {
        if (caption == info.caption)
        {
            if (const auto* parameter = findFloatParameter (info.parameterId))
                knob->setRange (parameter->minimum, parameter->maximum, 0.0);

            knob->getProperties().set (PitchLookAndFeel::signedScaleProperty, info.signedScale);
        }
    }

    // position is a fraction of the travel, not a value: with a range of -12 to 12, 0.5 lands on 0
    // and 1.0 on 12.
    knob->setValue (knob->proportionOfLengthToValue (position), juce::dontSendNotification);
    return knob;
}

void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    // Bold 11-pixel cream at 80 percent, centred; the final true lets drawText shorten text that
    // does not fit with an ellipsis.
    g.setColour (cream.withAlpha (0.8f));
    g.setFont (makeArialFont (11.0f, juce::Font::bold));
    g.drawText (text, area, juce::Justification::centred, true);
}

juce::Image renderStage (Stage& stage, float scale)
{
    return renderComponentToImage (stage, scale);
}

//==============================================================================
juce::Image paletteScene (float scale)
{
    const std::pair<const char*, juce::Colour> swatches[] {
        { "cream", cream },
        { "stone", stone },
        { "charcoal", charcoal },
        { "shadow", shadow },
        { "teal", teal },
        { "amber", amber },
        { "lightTeal", lightTeal },
        { "stone darker 0.6", stone.darker (0.6f) },
        { "stone brighter 0.35", stone.brighter (0.35f) },
        { "stone darker 0.65", stone.darker (0.65f) },
        { "amber darker 0.5", amber.darker (0.5f) },
        { "amber brighter 0.35", amber.brighter (0.35f) },
        { "teal brighter 0.05", teal.brighter (0.05f) },
    };

    // Seven 110-pixel columns by two rows holds the thirteen swatches, with a 10-pixel margin: 780
    // by 230.
    Stage stage (7 * 110 + 10, 2 * 110 + 10, false);
    stage.paintExtra = [&swatches] (juce::Graphics& g)
    {
        int index = 0;

        for (auto& [name, colour] : swatches)
        {
            // Swatch 8 falls in row 1, column 1, a 100-pixel cell at (120, 120): the top 70 pixels
            // show the colour, the next 15 its name and the last 15 its value with alpha.
            const juce::Rectangle<int> cell (10 + (index % 7) * 110, 10 + (index / 7) * 110, 100, 100);
            g.setColour (colour);
            g.fillRect (cell.withHeight (70));
            caption (g, name, cell.withTrimmedTop (70).withHeight (15));
            caption (g, colour.toDisplayString (true), cell.withTrimmedTop (85));
            ++index;
        }
    };
    return renderStage (stage, scale);
}

juce::Image panelScene (float scale)
{
    Stage stage (420, 260, false);
    stage.paintExtra = [] (juce::Graphics& g)
    {
        // The panel sits 10 pixels in; each screw centre is 13 pixels in from a panel corner, and
        // each gets a different slot angle.
        drawPanel (g, { 10.0f, 10.0f, 400.0f, 240.0f });
        const float angles[] { 0.0f, 0.3f, juce::MathConstants<float>::halfPi, 2.0f };
        const juce::Point<float> centres[] { { 23.0f, 23.0f }, { 397.0f, 23.0f }, { 23.0f, 237.0f }, { 397.0f, 237.0f } };

        for (int i = 0; i < 4; ++i)
            drawScrew (g, centres[i], angles[i]);
    };
    return renderStage (stage, scale);
}

juce::Image knobsScene (float scale)
{
    const double positions[] { 0.0, 0.5, 1.0 };
    constexpr int cell = 140;

    // Each row is a knob cell plus a 20-pixel strip for its caption; the five columns take the
    // first five entries of knobInfos, one scale per column.
    Stage stage (5 * cell + 20, 3 * (cell + 20) + 20, true);

    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 5; ++column)
            stage.add (makeKnob (knobInfos[(size_t) column].caption, positions[row]),
                       { 10 + column * cell, 10 + row * (cell + 20), cell, cell });

    // Captures by reference; the lambda only runs inside renderStage, while positions and cell are
    // still alive.
    stage.paintExtra = [&] (juce::Graphics& g)
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 5; ++column)
                caption (g, juce::String (knobInfos[(size_t) column].caption) + " @ " + juce::String (positions[row], 1),
                         { 10 + column * cell, 10 + row * (cell + 20) + cell, cell, 18 });
    };
    return renderStage (stage, scale);
}

juce::Image smallKnobsScene (float scale)
{
    // Knobs are laid left to right with an 8-pixel gap, so x runs 10, 108, 164, 196, 216.
    const int sizes[] { 90, 48, 24, 12, 6 };
    Stage stage (260, 110, true);
    int x = 10;

    for (auto size : sizes)
    {
        stage.add (makeKnob ("AMOUNT", 0.3), { x, 10, size, size });
        x += size + 8;
    }

    // A non-square area: the knob is sized by the smaller side and centred.
    stage.add (makeKnob ("OUTPUT", 0.75), { 10, 10, 1, 1 }).setBounds (190, 10, 60, 90);
    return renderStage (stage, scale);
}

juce::Image buttonsScene (float scale)
{
    struct State { const char* name; bool toggled; juce::Button::ButtonState state; };
    const State states[] {
        { "off", false, juce::Button::buttonNormal }, { "off hover", false, juce::Button::buttonOver },
        { "off down", false, juce::Button::buttonDown }, { "on", true, juce::Button::buttonNormal },
        { "on hover", true, juce::Button::buttonOver }, { "on down", true, juce::Button::buttonDown },
    };

    Stage stage (6 * 110 + 20, 150, true);

    for (int i = 0; i < 6; ++i)
    {
        // The first three buttons stay off and read ABOUT, the last three are toggled on and read
        // BYPASS; setState forces the hover or pressed look without any mouse.
        auto& button = stage.add (std::make_unique<juce::TextButton> (i < 3 ? "ABOUT" : "BYPASS"),
                                  { 16 + i * 110, 20, 96, 26 });
        button.setToggleState (states[i].toggled, juce::dontSendNotification);
        button.setState (states[i].state);
    }

    stage.add (std::make_unique<juce::TextButton> ("TEN PIXELS HIGH"), { 16, 96, 120, 10 });
    stage.add (std::make_unique<juce::TextButton> ("A CAPTION TOO LONG TO FIT"), { 150, 90, 90, 22 });

    // Each state's name goes just under its button, whose bottom edge is at 46.
    stage.paintExtra = [&states] (juce::Graphics& g)
    {
        for (int i = 0; i < 6; ++i)
            caption (g, states[i].name, { 16 + i * 110, 50, 96, 16 });
    };
    return renderStage (stage, scale);
}

juce::Image readoutsScene (float scale)
{
    // A separate look-and-feel only makes the readout labels the way a slider's text box is made;
    // owner exists because createSliderTextBox needs a slider, and both outlive the render.
    PitchLookAndFeel factory;
    juce::Slider owner;
    Stage stage (420, 130, true);

    auto makeReadout = [&] (const juce::String& text)
    {
        std::unique_ptr<juce::Label> label (factory.createSliderTextBox (owner));
        label->setText (text, juce::dontSendNotification);
        return label;
    };

    stage.add (makeReadout ("40.0 ms"), { 16, 16, 112, 24 });
    stage.add (makeReadout ("+12.0 dB"), { 150, 16, 112, 24 });
    stage.add (makeReadout ("a value far too long for the box"), { 284, 16, 112, 24 });

    auto& plain = stage.add (std::make_unique<juce::Label> ("plain", "plain label"), { 16, 56, 112, 24 });
    auto& keyFalse = stage.add (std::make_unique<juce::Label> ("false", "key false"), { 150, 56, 112, 24 });
    // One label without the property and one with it set to false, side by side, so both cases can
    // be compared.
    keyFalse.getProperties().set (PitchLookAndFeel::vintageValueProperty, false);
    juce::ignoreUnused (plain);

    auto& editing = stage.add (makeReadout ("440.0 Hz"), { 284, 56, 112, 24 });

    // A 1-pixel readout and a 36-pixel-high one check the drawing at its extremes.
    stage.add (makeReadout ("tiny"), { 16, 96, 1, 1 });
    stage.add (makeReadout ("36 high"), { 150, 92, 112, 36 });

    // A text editor only opens on a label that is showing.
    HeadlessWindow window (stage.getWidth(), stage.getHeight());
    // Until the stage sits in a showing window, showEditor opens nothing and getCurrentTextEditor
    // stays null.
    window.addAndMakeVisible (stage);
    editing.showEditor();

    if (auto* editor = editing.getCurrentTextEditor())
        editor->setText ("441", false);

    auto image = renderStage (stage, scale);
    // true discards the typed text; the stage then leaves the window, which is destroyed before
    // the stage because it was declared after it.
    editing.hideEditor (true);
    window.removeChildComponent (&stage);
    return image;
}

juce::Image donationScene (float scale)
{
    const juce::Button::ButtonState states[] { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown };
    Stage stage (3 * 120 + 20, 60, true);

    for (int i = 0; i < 3; ++i)
        stage.add (std::make_unique<VintageDonationLink>(), { 16 + i * 120, 16, 105, 26 }).setState (states[i]);

    return renderStage (stage, scale);
}

juce::Image aboutScene (int width, int height, float scale)
{
    Stage stage (width, height, true);
    // The overlay covers the whole stage; its callback does nothing, so nothing here reacts when
    // it is closed.
    stage.add (std::make_unique<AboutOverlay> ([] {}), stage.getLocalBounds());
    return renderStage (stage, scale);
}

// Registered once at static start-up; within this file the scenes keep the order listed here, and
// each name is the PNG's file name.
const SceneRegistration styleScenes { {
    { "style-palette", "the seven palette colours and the derived ones", paletteScene },
    { "style-panel", "a textured panel with four screws at different slot angles", panelScene },
    { "style-knobs", "all five knob scales at positions 0, 0.5 and 1", knobsScene },
    { "style-knobs-small", "knobs from 90 down to 6 pixels, and one in a non-square area", smallKnobsScene },
    { "style-buttons", "text buttons off and on, normal, hovered and pressed; a 10-pixel button", buttonsScene },
    { "style-readouts", "value readouts, plain labels (no key, key false), one being typed into, a 1-pixel one",
      readoutsScene },
    { "style-donation", "the DONATE link normal, hovered and pressed", donationScene },
    { "style-about-960x620", "the about panel over a 960 x 620 window", [] (float s) { return aboutScene (960, 620, s); } },
    { "style-about-1440x930", "the about panel over a 1440 x 930 window", [] (float s) { return aboutScene (1440, 930, s); } },
} };
} // namespace
} // namespace korvane::snapshot
