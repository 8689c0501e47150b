#include "editor/KorvaneEditor.h"

#include "editor/DisplayText.h"
#include "editor/EditorLayout.h"
#include "plugin/Parameters.h"
#include "style/Fonts.h"
#include "style/Palette.h"
#include "style/PanelDrawing.h"

#include <cmath>
#include <limits>

namespace korvane
{
namespace
{
namespace el = editorLayout;

struct KnobInfo
{
    const char* parameterId;
    const char* caption;    // also the component name, which the knob drawing reads
    const char* subCaption;
    const char* suffix;
    double doubleClickValue;
    const char* tooltip;
};

constexpr std::array<KnobInfo, el::numKnobs> knobInfos { {
    { ParameterIds::speed, "RETUNE", "CORRECTION SPEED", " ms", 40.0,
      "Correction response: 0 ms gives hard tuning; slower values retain more pitch movement." },
    { ParameterIds::amount, "AMOUNT", "PULL TO NOTE", " %", 100.0,
      "How far the detected pitch is pulled toward the permitted note. 0% keeps the aligned original." },
    { ParameterIds::natural, "NATURAL", "SUSTAIN EXPRESSION", " %", 50.0,
      "Slows correction on sustained notes to leave more expression and vibrato." },
    { ParameterIds::reference, "REFERENCE", "A4 TUNING", " Hz", 440.0,
      "Reference frequency for A4. The usual setting is 440 Hz." },
    { ParameterIds::output, "OUTPUT", "FINAL LEVEL", " dB", 0.0,
      "Final output gain. Watch the red output clip indicator." },
} };

struct SelectorInfo
{
    const char* parameterId;
    const char* caption;
    const char* tooltip;
};

constexpr std::array<SelectorInfo, el::numSelectors> selectorInfos { {
    { ParameterIds::key, "KEY", "Root note for the selected scale. Chromatic permits all twelve notes." },
    { ParameterIds::scale, "SCALE", "Choose the notes the processor is allowed to tune to. This is not automatic key detection." },
    { ParameterIds::range, "INPUT RANGE", "Match the expected fundamental range. Voices and instruments must play one note at a time." },
} };

constexpr const char* bypassTooltip = "Compare with the original, with the same latency. Output gain is also bypassed.";

// The rotary sweep: 270 degrees clockwise from 7:30 to 4:30.
constexpr float rotaryStartAngle = 3.92699099f;
constexpr float rotaryEndAngle = 8.63938046f;

const juce::Colour windowBackground { 0xFF222423 };
const juce::Colour readoutPanelFill { 0xFF0D181B };
const juce::Colour clipLampLit { 0xFFFF6553 };
const juce::Colour clipLampDark { 0xFF221A17 };

// Tuning meter: a +/-50 cent scale centred under the readouts.
constexpr float meterCentreX = 280.0f;
constexpr float meterUnitsPerCent = 4.1f;
constexpr float meterBaseY = 518.0f;
constexpr float meterRangeCents = 50.0f;

// Pitch history: 160 ticks over 345 units, +/-100 cents over 110 units.
constexpr float graphLeft = 550.0f;
constexpr float graphWidth = 345.0f;
constexpr float graphTop = 427.0f;
constexpr float graphHeight = 110.0f;
constexpr float graphZeroY = 482.0f;
constexpr float graphRangeCents = 100.0f;

constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();

using Rect = juce::Rectangle<float>;

void drawTextIn (juce::Graphics& g, const juce::String& text, Rect area, juce::Justification justification)
{
    g.drawText (text, area, justification, true);
}

float meterX (float cents) noexcept
{
    return juce::jlimit (-meterRangeCents, meterRangeCents, cents) * meterUnitsPerCent + meterCentreX;
}
} // namespace

//==============================================================================
KorvaneEditor::KorvaneEditor (KorvaneProcessor& owner)
    : AudioProcessorEditor (owner), processorRef (owner)
{
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);

    auto& state = processorRef.valueTreeState;

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        const auto& info = knobInfos[i];

        knob.setName (info.caption);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setRotaryParameters (rotaryStartAngle, rotaryEndAngle, true);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 112, 24);
        knob.setNumDecimalPlacesToDisplay (1);
        knob.setTextValueSuffix (info.suffix);
        knob.setTooltip (info.tooltip);
        addAndMakeVisible (knob);
        // The slider made its text box while it had no parent, so from the
        // framework's default look; ask again now that it sees ours, or the
        // readout would be a plain label.
        knob.sendLookAndFeelChange();

        knobAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, info.parameterId, knob);
        knob.setDoubleClickReturnValue (true, info.doubleClickValue);
    }

    // The window repaints thirty times a second for its live readouts; the
    // controls keep an image of themselves and redraw only when they change.
    for (auto& knob : knobs)
        knob.setBufferedToImage (true);

    for (size_t k = 0; k < selectors.size(); ++k)
    {
        auto& selector = selectors[k];
        const auto* id = selectorInfos[k].parameterId;

        selector.setName (id);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (id)))
            selector.addItemList (choice->choices, 1);

        selector.setColour (juce::ComboBox::backgroundColourId, charcoal);
        selector.setColour (juce::ComboBox::textColourId, cream);
        selector.setColour (juce::ComboBox::outlineColourId, cream.withAlpha ((juce::uint8) 0x4C));
        addAndMakeVisible (selector);
        selectorAttachments[k] = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, id, selector);
    }

    for (size_t k = 0; k < selectors.size(); ++k)
    {
        selectors[k].setTooltip (selectorInfos[k].tooltip);
        selectors[k].setBufferedToImage (true);
    }

    bypassButton.setClickingTogglesState (true);
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, ParameterIds::bypass, bypassButton);
    bypassButton.setTooltip (bypassTooltip);

    aboutButton.onClick = [this] { openAboutPanel(); };
    addAndMakeVisible (aboutButton);

    donationLink = std::make_unique<VintageDonationLink>();
    addAndMakeVisible (*donationLink);

    for (auto* control : std::initializer_list<juce::Component*> { &bypassButton, &aboutButton, donationLink.get() })
        control->setBufferedToImage (true);

    inputHistory.fill (quietNaN);
    treatedHistory.fill (quietNaN);

    setResizable (true, true);
    setResizeLimits (el::minimumWidth, el::minimumHeight, el::maximumWidth, el::maximumHeight);
    getConstrainer()->setFixedAspectRatio (el::aspectRatio);
    setSize ((int) el::designWidth, (int) el::designHeight);

    startTimer (refreshIntervalMs);
}

KorvaneEditor::~KorvaneEditor()
{
    stopTimer();
    aboutOverlay.reset();
    setLookAndFeel (nullptr);
}

//==============================================================================
void KorvaneEditor::resized()
{
    const auto t = el::computeLayoutTransform (getWidth(), getHeight());
    layoutScale = t.scale;
    layoutOffsetX = t.offsetX;
    layoutOffsetY = t.offsetY;

    const auto textBoxWidth = el::roundHalfEven (el::knobTextBoxWidth * t.scale);
    const auto textBoxHeight = el::roundHalfEven (el::knobTextBoxHeight * t.scale);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].setBounds (el::scaledBounds (el::knobArea ((int) i), t));
        knobs[i].setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    }

    for (size_t k = 0; k < selectors.size(); ++k)
        selectors[k].setBounds (el::scaledBounds (el::selectorAreas[k], t));

    bypassButton.setBounds (el::scaledBounds (el::bypassButtonArea, t));
    aboutButton.setBounds (el::scaledBounds (el::aboutButtonArea, t));

    if (donationLink != nullptr)
        donationLink->setBounds (el::scaledBounds (el::donationLinkArea, t));

    if (aboutOverlay != nullptr)
        aboutOverlay->setBounds (getLocalBounds());
}

//==============================================================================
void KorvaneEditor::openAboutPanel()
{
    if (aboutOverlay != nullptr)
        return;

    juce::Component::SafePointer<KorvaneEditor> weakEditor (this);

    // The overlay must not be destroyed from inside its own callback (a button
    // or key handler of the overlay is still on the stack), so the close is
    // deferred to a later turn of the message loop, and only done if the
    // editor is still there. Repeated requests find the pointer empty.
    aboutOverlay = std::make_unique<AboutOverlay> ([weakEditor]
    {
        juce::MessageManager::callAsync ([weakEditor]
        {
            if (auto* editor = weakEditor.getComponent())
                editor->aboutOverlay.reset();
        });
    });

    addAndMakeVisible (*aboutOverlay);
    aboutOverlay->setBounds (getLocalBounds());
    aboutOverlay->toFront (true);

    // Focus exists only on screen; an editor painted off screen (a host that
    // has not shown it yet, or an image render) has none to give.
    if (aboutOverlay->isShowing())
        aboutOverlay->grabKeyboardFocus();
}

//==============================================================================
void KorvaneEditor::timerCallback()
{
    const auto snapshot = processorRef.readAnalysisSnapshot();
    const auto clipFlagWasSet = processorRef.outputClipped.exchange (false);
    advanceDisplayState (snapshot, clipFlagWasSet);
    repaint();
}

void KorvaneEditor::advanceDisplayState (const AnalysisSnapshot& snapshot, bool clipFlagWasSet) noexcept
{
    if (snapshot.sequence == lastSequence)
    {
        // Counting stops just past the limit: only "more than six" matters,
        // and a stopped transport may leave the editor open for years.
        if (staleTicks <= staleTicksBeforeNoteDrops)
            ++staleTicks;

        if (staleTicks > staleTicksBeforeNoteDrops)
            shownSnapshot.voiced = false;
    }
    else
    {
        shownSnapshot = snapshot;
        lastSequence = snapshot.sequence;
        staleTicks = 0;
    }

    auto inputCents = quietNaN;
    auto treatedCents = quietNaN;

    if (shownSnapshot.voiced)
    {
        inputCents = (shownSnapshot.detectedNote - shownSnapshot.targetNote) * 100.0f;
        treatedCents = inputCents + shownSnapshot.correctionCents;
    }

    inputHistory[(size_t) historyWriteIndex] = inputCents;
    treatedHistory[(size_t) historyWriteIndex] = treatedCents;
    historyWriteIndex = (historyWriteIndex + 1) % (std::uint64_t) historyLength;

    if (clipFlagWasSet)
        clipHoldTicks = clipHoldTicksAfterClip;
    else if (clipHoldTicks > 0)
        --clipHoldTicks;
}

//==============================================================================
void KorvaneEditor::paint (juce::Graphics& g)
{
    // The panel, its print and the scales change only with the window: they
    // are drawn once per size and pixel density and copied on every refresh,
    // which keeps thirty repaints a second cheap.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelWidth = juce::roundToInt ((float) getWidth() * pixelScale);
    const auto pixelHeight = juce::roundToInt ((float) getHeight() * pixelScale);

    if (pixelWidth <= 0 || pixelHeight <= 0)
        return;

    if (fixedLayer.getWidth() != pixelWidth || fixedLayer.getHeight() != pixelHeight || fixedLayerPixelScale != pixelScale)
    {
        fixedLayer = juce::Image (juce::Image::RGB, pixelWidth, pixelHeight, false);
        fixedLayerPixelScale = pixelScale;
        juce::Graphics layer (fixedLayer);
        layer.addTransform (juce::AffineTransform::scale (pixelScale));
        paintFixedLayer (layer);
    }

    {
        const juce::Graphics::ScopedSaveState unscaled (g);
        g.addTransform (juce::AffineTransform::scale (1.0f / pixelScale));
        g.drawImageAt (fixedLayer, 0, 0);
    }

    g.addTransform (juce::AffineTransform::scale (layoutScale).translated (layoutOffsetX, layoutOffsetY));
    paintHeader (g, Layer::live);
    paintReadouts (g, Layer::live);
    paintTuningMeter (g, Layer::live);
    paintPitchHistory (g, Layer::live);
}

void KorvaneEditor::paintFixedLayer (juce::Graphics& g) const
{
    // Before the transform, so the letter-box margins get this colour too.
    g.fillAll (windowBackground);
    g.addTransform (juce::AffineTransform::scale (layoutScale).translated (layoutOffsetX, layoutOffsetY));

    drawPanel (g, { 16.0f, 12.0f, 928.0f, 596.0f });

    for (const auto centre : { juce::Point<float> { 29.0f, 26.0f }, { 931.0f, 26.0f }, { 29.0f, 595.0f }, { 931.0f, 595.0f } })
        drawScrew (g, centre, 0.35f);

    paintHeader (g, Layer::fixed);
    paintCaptions (g);
    paintReadouts (g, Layer::fixed);
    paintTuningMeter (g, Layer::fixed);
    paintPitchHistory (g, Layer::fixed);
    paintFooter (g);
}

void KorvaneEditor::paintHeader (juce::Graphics& g, Layer layer) const
{
    if (layer == Layer::live)
    {
        g.setColour (clipHoldTicks > 0 ? clipLampLit : clipLampDark);
        g.fillEllipse (823.0f, 41.0f, 10.0f, 10.0f);
        return;
    }

    g.setColour (cream);
    g.setFont (makeArialFont (27.0f, juce::Font::bold));
    drawTextIn (g, "KORVANE", { 42.0f, 28.0f, 690.0f, 35.0f }, juce::Justification::centredLeft);

    g.setFont (makeArialFont (10.5f, juce::Font::plain));
    g.setColour (cream.withAlpha (0.78f));
    drawTextIn (g, "MONOPHONIC PITCH CORRECTION / RECORDED AUDIO", { 43.0f, 66.0f, 680.0f, 16.0f }, juce::Justification::centredLeft);

    // Pilot lamp: always lit.
    g.setColour (amber.withAlpha (0.045f));
    g.fillEllipse (884.0f, 33.0f, 26.0f, 26.0f);
    g.setColour (charcoal);
    g.fillEllipse (890.0f, 39.0f, 14.0f, 14.0f);
    g.setColour (stone.darker (0.6f));
    g.drawEllipse (890.2f, 39.2f, 13.6f, 13.6f, 1.0f);
    g.setGradientFill (juce::ColourGradient (amber.brighter (0.35f), 896.0f, 43.0f, amber.darker (0.5f), 899.0f, 50.0f, false));
    g.fillEllipse (892.2f, 41.2f, 9.6f, 9.6f);
    g.setColour (cream.withAlpha (0.65f));
    g.fillEllipse (894.5f, 42.7f, 3.0f, 2.0f);

    // The clip lamp itself is live; its caption is print.
    g.setColour (cream.withAlpha (0.66f));
    g.setFont (makeArialFont (8.5f, juce::Font::plain));
    drawTextIn (g, "OUTPUT CLIP", { 789.0f, 25.0f, 80.0f, 12.0f }, juce::Justification::centred);
}

void KorvaneEditor::paintCaptions (juce::Graphics& g) const
{
    // Colour still the clip caption's.
    g.setFont (makeArialFont (9.0f, juce::Font::bold));

    for (size_t k = 0; k < selectorInfos.size(); ++k)
    {
        const auto& area = editorLayout::selectorAreas[k];
        drawTextIn (g, selectorInfos[k].caption, { area.x, 94.0f, 160.0f, 13.0f }, juce::Justification::centredLeft);
    }

    g.setColour (cream.withAlpha (0.17f));
    g.drawLine (43.0f, 151.0f, 916.0f, 151.0f, 0.7f);

    for (size_t i = 0; i < knobInfos.size(); ++i)
    {
        // Halves away from zero here (216 and 571), unlike the knobs' own
        // ties-to-even placement, so captions 1 and 3 sit half a unit right.
        const auto x = std::round (177.5f * (float) i) + 38.0f;

        g.setColour (cream);
        g.setFont (makeArialFont (12.0f, juce::Font::bold));
        drawTextIn (g, knobInfos[i].caption, { x, 162.0f, 174.0f, 18.0f }, juce::Justification::centred);

        g.setColour (cream.withAlpha (0.6f));
        g.setFont (makeArialFont (8.5f, juce::Font::plain));
        drawTextIn (g, knobInfos[i].subCaption, { x, 354.0f, 174.0f, 14.0f }, juce::Justification::centred);
    }
}

void KorvaneEditor::paintReadouts (juce::Graphics& g, Layer layer) const
{
    if (layer == Layer::fixed)
    {
        const Rect panel { 42.0f, 388.0f, 874.0f, 175.0f };
        g.setColour (readoutPanelFill);
        g.fillRoundedRectangle (panel, 3.0f);
        g.setColour (cream.withAlpha (0.25f));
        g.drawRoundedRectangle (panel, 3.0f, 0.8f);

        g.setFont (makeArialFont (9.0f, juce::Font::bold));
        g.setColour (cream.withAlpha (0.6f));
        drawTextIn (g, "DETECTED", { 58.0f, 402.0f, 135.0f, 14.0f }, juce::Justification::centredLeft);
        drawTextIn (g, "TARGET", { 217.0f, 402.0f, 135.0f, 14.0f }, juce::Justification::centredLeft);
        drawTextIn (g, "CORRECTION", { 376.0f, 402.0f, 135.0f, 14.0f }, juce::Justification::centredLeft);

        g.setColour (cream.withAlpha (0.58f));
        g.setFont (makeArialFont (9.0f, juce::Font::plain));
        drawTextIn (g, "PERMITTED NOTE", { 217.0f, 466.0f, 150.0f, 16.0f }, juce::Justification::centredLeft);
        drawTextIn (g, "CENTS", { 376.0f, 466.0f, 130.0f, 16.0f }, juce::Justification::centredLeft);
        return;
    }

    const auto voiced = shownSnapshot.voiced;
    const juce::String noValue ("--");

    g.setFont (makeConsolasFont (33.0f));
    g.setColour (cream);
    drawTextIn (g, voiced ? formatNoteName (shownSnapshot.detectedNote) : noValue, { 56.0f, 420.0f, 143.0f, 42.0f }, juce::Justification::centredLeft);
    g.setColour (amber);
    drawTextIn (g, voiced ? formatNoteName (shownSnapshot.targetNote) : noValue, { 215.0f, 420.0f, 143.0f, 42.0f }, juce::Justification::centredLeft);

    g.setFont (makeConsolasFont (23.0f));
    drawTextIn (g, voiced ? formatCorrectionCents (shownSnapshot.correctionCents) : noValue, { 374.0f, 425.0f, 140.0f, 34.0f }, juce::Justification::centredLeft);

    g.setColour (cream.withAlpha (0.58f));
    g.setFont (makeArialFont (9.0f, juce::Font::plain));
    drawTextIn (g, voiced ? formatDetectedHz (shownSnapshot.detectedHz) : juce::String ("WAITING FOR A NOTE"),
                { 58.0f, 466.0f, 150.0f, 16.0f }, juce::Justification::centredLeft);
}

void KorvaneEditor::paintTuningMeter (juce::Graphics& g, Layer layer) const
{
    if (layer == Layer::fixed)
    {
        g.setColour (cream.withAlpha (0.16f));
        g.drawLine (64.0f, meterBaseY, 496.0f, meterBaseY, 1.0f);

        for (int cents = -50; cents <= 50; cents += 10)
        {
            const auto x = (float) cents * meterUnitsPerCent + meterCentreX;
            g.drawLine (x, 514.0f, x, 522.0f, cents == 0 ? 1.7f : 0.7f);
        }

        g.setColour (cream.withAlpha (0.5f));
        g.setFont (makeArialFont (8.0f, juce::Font::plain));
        drawTextIn (g, "-50", { 60.0f, 535.0f, 50.0f, 12.0f }, juce::Justification::centredLeft);
        drawTextIn (g, "IN TUNE", { 239.0f, 535.0f, 82.0f, 12.0f }, juce::Justification::centred);
        drawTextIn (g, "+50 cents", { 435.0f, 535.0f, 66.0f, 12.0f }, juce::Justification::centredRight);
        return;
    }

    // A NaN deviation has no place on the scale; it can only come from a
    // damaged publication, and drawing it would put shapes at NaN coordinates.
    const auto inputCents = (shownSnapshot.detectedNote - shownSnapshot.targetNote) * 100.0f;

    if (shownSnapshot.voiced && ! std::isnan (inputCents))
    {
        g.setColour (cream.withAlpha (0.6f));
        g.fillEllipse (meterX (inputCents) - 3.0f, 515.0f, 6.0f, 6.0f);

        const auto outputCents = processorRef.getCurrentParameters().bypassed ? inputCents
                                                                              : inputCents + shownSnapshot.correctionCents;
        if (! std::isnan (outputCents))
        {
            g.setColour (amber);
            g.fillRoundedRectangle (meterX (outputCents) - 2.0f, 509.0f, 4.0f, 18.0f, 1.0f);
        }
    }
}

void KorvaneEditor::paintPitchHistory (juce::Graphics& g, Layer layer) const
{
    if (layer == Layer::fixed)
    {
        // Colour still the meter labels'.
        g.setFont (makeArialFont (8.5f, juce::Font::bold));
        drawTextIn (g, "PITCH HISTORY / +/-100 CENTS", { graphLeft, 401.0f, graphWidth, 14.0f }, juce::Justification::centredLeft);

        for (int i = 0; i < 5; ++i)
        {
            const auto y = graphTop + (float) i * graphHeight * 0.25f;
            g.setColour (cream.withAlpha (i == 2 ? 0.22f : 0.07f));
            g.drawLine (graphLeft, y, graphLeft + graphWidth, y, 0.7f);
        }

        g.setFont (makeArialFont (8.0f, juce::Font::plain));
        g.setColour (cream.withAlpha (0.55f));
        drawTextIn (g, "INPUT", { graphLeft, 544.0f, 90.0f, 12.0f }, juce::Justification::centredLeft);
        g.setColour (amber);
        drawTextIn (g, "TREATED", { 628.0f, 544.0f, 90.0f, 12.0f }, juce::Justification::centredLeft);
        return;
    }

    const auto strokeRing = [&] (const std::array<float, historyLength>& ring, juce::Colour colour, float thickness)
    {
        juce::Path path;
        auto penDown = false;

        for (int k = 0; k < historyLength; ++k)
        {
            const auto v = ring[(size_t) (((std::uint64_t) k + historyWriteIndex) % (std::uint64_t) historyLength)];

            if (! std::isfinite (v))
            {
                penDown = false;
                continue;
            }

            const auto x = ((float) k * graphWidth) / (float) (historyLength - 1) + graphLeft;
            const auto y = graphZeroY - juce::jlimit (-graphRangeCents, graphRangeCents, v) * graphHeight / (2.0f * graphRangeCents);

            if (penDown)
                path.lineTo (x, y);
            else
                path.startNewSubPath (x, y);

            penDown = true;
        }

        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness));
    };

    strokeRing (inputHistory, cream.withAlpha (0.45f), 1.0f);
    strokeRing (treatedHistory, amber, 1.6f);
}

void KorvaneEditor::paintFooter (juce::Graphics& g) const
{
    g.setColour (cream.withAlpha (0.5f));
    g.setFont (makeArialFont (8.0f, juce::Font::plain));
    drawTextIn (g, "DOUBLE-CLICK A KNOB TO RESTORE ITS DEFAULT", { 254.0f, 585.0f, 456.0f, 18.0f }, juce::Justification::centred);
    drawTextIn (g, "VERSION " JucePlugin_VersionString, { 777.0f, 585.0f, 138.0f, 18.0f }, juce::Justification::centredRight);
}
} // namespace korvane
