/*
 * Draws the --plot image in layers, each over the one before. At the top go a title, a settings
 * line and the before/after cents figures, then a legend. Below them the plot area gets a note
 * grid, a time axis, target bands and two pitch curves. A single Mapping, built from the margins,
 * the file's duration and noteRange, turns seconds and note numbers into pixels, and every drawing
 * helper shares it. The frames are read in time order: the input curve uses voiced and
 * detectedNote, the output curve uses outputVoiced and outputNote, and the bands use targetNote,
 * with givenClasses choosing the band's colour.
 */
#include "PitchPlot.h"

#include "CommandLine.h"

#include <NoteSelection.h>
#include <editor/DisplayText.h>
#include <plugin/Parameters.h>
#include <style/Fonts.h>

#include <algorithm>
#include <cmath>

namespace korvane::render
{
namespace
{
namespace Colours
{
    const juce::Colour paper { 0xFFFBF8F1 };
    const juce::Colour plotArea { 0xFFFFFFFF };
    const juce::Colour ink { 0xFF2B2B2B };
    const juce::Colour mutedInk { 0xFF6E6A63 };
    const juce::Colour permittedBand { 0xFFEAF2F0 };
    const juce::Colour permittedLine { 0xFFB9CFCB };
    const juce::Colour otherLine { 0xFFEFEDE8 };
    const juce::Colour timeLine { 0xFFE6E2DA };
    const juce::Colour target { 0x55556B67 };
    const juce::Colour givenTarget { 0x884A5BD4 };   // target notes a notes file gave
    const juce::Colour input { 0xFFD9822B };
    const juce::Colour output { 0xFF1F7A7A };
} // namespace Colours

// The plot area is the image less these margins. The top margin leaves room for the header and
// legend, drawn between y 14 and 132, and the left margin bounds the note labels' width.
constexpr float leftMargin = 86.0f;
constexpr float rightMargin = 30.0f;
constexpr float topMargin = 150.0f;
constexpr float bottomMargin = 64.0f;
// Used by drawPitchCurve to decide whether two consecutive frames are joined by a line.
constexpr float largestPitchJump = 1.5f; // semitones; a bigger step between frames is a new note, not a slide

juce::Font plotFont (float height, int style = juce::Font::plain)
{
    return makeArialFont (height, style);
}

/** A tick spacing that gives roughly ten labelled times across the file. */
double timeTickSpacing (double durationSeconds)
{
    // Picks the first step that gives at most 12 ticks. For 37 s, 2 s gives 18.5 ticks and 5 s
    // gives 7.4, so the step is 5 s. Anything longer than 43200 s falls through to 7200.
    const double steps[] { 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600 };

    for (auto step : steps)
        if (durationSeconds / step <= 12.0)
            return step;

    return 7200.0;
}

juce::String formatTime (double seconds, double spacing)
{
    // Minute spacing prints min:s from the rounded whole second, so 125 s becomes "2:05". Below
    // that, sub-second spacing gets one decimal and anything else gets whole seconds.
    if (spacing >= 60.0)
    {
        const auto whole = (int) std::lround (seconds);
        return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    }

    return juce::String (seconds, spacing < 1.0 ? 1 : 0);
}

juce::String centsText (const std::optional<double>& cents)
{
    // A figure the summary could not compute shows as "-".
    return cents ? juce::String (*cents, 1) : juce::String ("-");
}

/** The note range shown: what was sung and targeted, with a semitone of room,
    at least an octave. Output frames far outside it (octave slips of the
    measurement) are left out of the range rather than squashing the picture. */
juce::Range<float> noteRange (const std::vector<FrameRecord>& frames)
{
    // Each voiced frame adds both its detected and its target note, so the range covers what was
    // sung and where it was pulled.
    std::vector<float> notes;

    for (const auto& frame : frames)
    {
        if (frame.voiced)
        {
            notes.push_back (frame.detectedNote);
            notes.push_back (frame.targetNote);
        }
    }

    // Output notes count only when no input frame was voiced. Otherwise output frames outside the
    // range are cut off by the curve's clip region.
    if (notes.empty())
        for (const auto& frame : frames)
            if (frame.outputVoiced)
                notes.push_back (frame.outputNote);

    if (notes.empty())
        return { 48.0f, 72.0f };

    // The outermost 0.5 % on each side are ignored for the same reason.
    std::sort (notes.begin(), notes.end());
    // With 1000 notes, trim is 5, so the sixth lowest and sixth highest notes bound the range.
    // Fewer than 200 notes trims nothing.
    const auto trim = notes.size() / 200;
    auto low = std::floor (notes[trim]) - 1.0f;
    auto high = std::ceil (notes[notes.size() - 1 - trim]) + 1.0f;

    // Widens a narrow range to exactly 12 semitones around its middle. For example, low 59 and
    // high 65 give a pad of 3, so the range becomes 56 to 68.
    if (high - low < 12.0f)
    {
        const auto pad = (12.0f - (high - low)) * 0.5f;
        low = std::floor (low - pad);
        high = low + 12.0f;
    }

    return { low, high };
}

// The linear mapping from time and note number to pixels. Notes rise upwards, and the range's
// start sits on the area's bottom edge.
struct Mapping
{
    juce::Rectangle<float> area;
    double durationSeconds;
    juce::Range<float> notes;

    float x (double seconds) const { return area.getX() + (float) (seconds / durationSeconds) * area.getWidth(); }
    float y (float note) const { return area.getBottom() - (note - notes.getStart()) / notes.getLength() * area.getHeight(); }
    float semitoneHeight() const { return area.getHeight() / notes.getLength(); }
};

void drawNoteGrid (juce::Graphics& g, const Mapping& map, const EngineParams& params)
{
    const auto rowHeight = map.semitoneHeight();
    // Below 11 px per semitone, labels on every row would overlap.
    const auto labelEvery = rowHeight >= 11.0f ? 1 : 12; // every permitted note, or only the Cs when crowded

    // The casts truncate the range ends, so every whole note inside the range gets a row.
    for (auto note = (int) map.notes.getStart(); note <= (int) map.notes.getEnd(); ++note)
    {
        const auto y = map.y ((float) note);
        const auto permitted = isPermittedNote (note, params.keyIndex, params.scaleIndex);

        if (permitted)
        {
            g.setColour (Colours::permittedBand);
            // A band one semitone tall, centred on the note's line and clipped to the area so the
            // edge rows do not spill into the margins.
            g.fillRect (juce::Rectangle<float> (map.area.getX(), y - rowHeight * 0.5f, map.area.getWidth(), rowHeight)
                            .getIntersection (map.area));
        }

        g.setColour (permitted ? Colours::permittedLine : Colours::otherLine);
        g.drawHorizontalLine ((int) std::lround (y), map.area.getX(), map.area.getRight());

        // The double modulo keeps the pitch class non-negative for negative note numbers.
        if (permitted && (labelEvery == 1 || ((note % 12) + 12) % 12 == 0))
        {
            g.setColour (Colours::ink);
            // The label size follows the row height at 80 %, held between 10 and 15 px.
            g.setFont (plotFont (std::min (15.0f, std::max (10.0f, rowHeight * 0.8f))));
            g.drawText (formatNoteName ((float) note), juce::Rectangle<float> (8.0f, y - 9.0f, leftMargin - 16.0f, 18.0f),
                        juce::Justification::centredRight);
        }
    }
}

void drawTimeAxis (juce::Graphics& g, const Mapping& map)
{
    const auto spacing = timeTickSpacing (map.durationSeconds);
    g.setFont (plotFont (14.0f));

    // The loop ends at the first tick past the duration. The 1e-9 tolerance keeps a tick that
    // lands exactly on the end, such as 10 s with 5 s spacing, despite rounding in i * spacing.
    for (auto i = 0;; ++i)
    {
        const auto seconds = i * spacing;

        if (seconds > map.durationSeconds + 1e-9)
            break;

        const auto x = map.x (seconds);
        g.setColour (Colours::timeLine);
        g.drawVerticalLine ((int) std::lround (x), map.area.getY(), map.area.getBottom());
        g.setColour (Colours::mutedInk);
        g.drawText (formatTime (seconds, spacing), juce::Rectangle<float> (x - 40.0f, map.area.getBottom() + 6.0f, 80.0f, 18.0f),
                    juce::Justification::centred);
    }

    g.setColour (Colours::ink);
    g.drawText (spacing >= 60.0 ? "time (min:s)" : "time (s)",
                juce::Rectangle<float> (map.area.getX(), map.area.getBottom() + 30.0f, map.area.getWidth(), 20.0f),
                juce::Justification::centred);
}

/** Target notes as bands: one rounded bar per run of frames on the same note
    from the same source (the key and scale, or a notes file, in its own colour). */
void drawTargets (juce::Graphics& g, const Mapping& map, const std::vector<FrameRecord>& frames, double hopSeconds)
{
    // The bar thickness is 30 % of a semitone, held between 3 and 10 px.
    const auto thickness = std::clamp (map.semitoneHeight() * 0.3f, 3.0f, 10.0f);
    // A frame's target came from the notes file when it has any given pitch classes.
    const auto given = [] (const FrameRecord& f) { return f.givenClasses != 0; };

    for (std::size_t i = 0; i < frames.size();)
    {
        if (! frames[i].voiced)
        {
            ++i;
            continue;
        }

        auto end = i + 1;

        // A run ends at an unvoiced frame, at any change of target note (compared exactly) or at a
        // change of source.
        while (end < frames.size() && frames[end].voiced && frames[end].targetNote == frames[i].targetNote
               && given (frames[end]) == given (frames[i]))
            ++end;

        g.setColour (given (frames[i]) ? Colours::givenTarget : Colours::target);
        // The bar reaches half a hop beyond the run's first and last frame centres, so
        // neighbouring runs meet without gaps. Its width is at least 1 px.
        const auto x0 = map.x (frames[i].timeSeconds - hopSeconds * 0.5);
        const auto x1 = map.x (frames[end - 1].timeSeconds + hopSeconds * 0.5);
        const auto y = map.y (frames[i].targetNote);
        g.fillRoundedRectangle (juce::Rectangle<float> (x0, y - thickness * 0.5f, std::max (1.0f, x1 - x0), thickness)
                                    .getIntersection (map.area),
                                thickness * 0.5f);
        // Resumes at the first frame outside the run.
        i = end;
    }
}

// noteOf returns an empty optional for frames that have no pitch, and each such frame breaks the
// line.
template <typename NoteOf>
void drawPitchCurve (juce::Graphics& g, const Mapping& map, const std::vector<FrameRecord>& frames, NoteOf noteOf,
                     juce::Colour colour, float thickness)
{
    juce::Path path;
    bool drawing = false;
    float previous = 0.0f;

    for (const auto& frame : frames)
    {
        const auto note = noteOf (frame);

        if (! note)
        {
            drawing = false;
            continue;
        }

        const juce::Point<float> point (map.x (frame.timeSeconds), map.y (*note));

        // Joined only if the previous frame was drawn and the step is small. 60.2 to 61.5 is
        // joined, but 60.2 to 67.0 starts a new sub-path.
        if (drawing && std::abs (*note - previous) <= largestPitchJump)
            path.lineTo (point);
        else
            path.startNewSubPath (point);

        // A lone frame still shows as a dot.
        path.addEllipse (point.x - thickness * 0.5f, point.y - thickness * 0.5f, thickness, thickness);
        // Restarts at the frame's point so the next segment leaves from it rather than from the
        // end of the ellipse.
        path.startNewSubPath (point);

        drawing = true;
        previous = *note;
    }

    // The clip keeps notes outside the range, and the stroke's width, out of the margins.
    // Restoring the state lifts the clip for later drawing.
    g.saveState();
    g.reduceClipRegion (map.area.toNearestInt());
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.restoreState();
}

void drawLegend (juce::Graphics& g, juce::Rectangle<float> area, const std::string& notesFileName)
{
    struct Entry
    {
        const char* text;
        juce::Colour colour;
        float thickness;
    };

    // Declared before entries because an entry keeps only a raw pointer into this string's text.
    const auto givenText = "target note from " + juce::String::fromUTF8 (notesFileName.c_str());
    const Entry entries[] { { "input pitch (detected)", Colours::input, 2.0f },
                            { "output pitch (measured)", Colours::output, 3.0f },
                            { "target note", Colours::target, 8.0f },
                            { givenText.toRawUTF8(), Colours::givenTarget, 8.0f } };

    g.setFont (plotFont (15.0f));
    auto x = area.getX();

    // Entries run left to right: a 34 px swatch, then the measured text, then a 30 px gap before
    // the next one.
    for (const auto& entry : entries)
    {
        // The notes-file entry is recognised by its colour and left out when no notes file was
        // used.
        if (entry.colour == Colours::givenTarget && notesFileName.empty())
            continue;

        g.setColour (entry.colour);
        g.fillRoundedRectangle (x, area.getCentreY() - entry.thickness * 0.5f, 34.0f, entry.thickness, entry.thickness * 0.5f);
        g.setColour (Colours::ink);
        const auto width = stringWidth (plotFont (15.0f), entry.text) + 4.0f;
        g.drawText (entry.text, juce::Rectangle<float> (x + 42.0f, area.getY(), width, area.getHeight()), juce::Justification::centredLeft);
        x += 42.0f + width + 30.0f;
    }
}

juce::String settingText (const RenderDescription& d, const char* id)
{
    // Returns an empty string for an id the description lacks, so the settings line shows nothing
    // after that label.
    for (const auto& [settingId, text] : d.settings)
        if (settingId == id)
            return juce::String (text);

    return {};
}
} // namespace

juce::String plotTitle (const RenderDescription& d)
{
    auto title = "Korvane pitch correction: " + juce::String::fromUTF8 (d.inputName.c_str());

    if (const auto& k = d.keyFound)
    {
        // A clear key reads "X found (confidence 87%, runner-up Y)", with a confidence of 0.874
        // scaled and rounded to 87. A fallback reads "X (no key found clearly; best Y)".
        title += k->fallback ? ", " + juce::String (k->choice) + " (no key found clearly"
                             : ", " + juce::String (k->choice) + " found (confidence " + juce::String (juce::roundToInt (100.0 * k->confidence)) + "%";

        if (! k->runnerUp.empty())
            title += (k->fallback ? "; best " : ", runner-up ") + juce::String (k->runnerUp);

        title += ")";
    }

    if (! d.notesFileName.empty())
        title += ", notes from " + juce::String::fromUTF8 (d.notesFileName.c_str());

    return title;
}

juce::Image drawPitchPlot (const RenderDescription& d, const std::vector<FrameRecord>& frames,
                           const AnalysisSummary& summary, const EngineParams& params)
{
    juce::Image image (juce::Image::RGB, plotWidth, plotHeight, true);
    juce::Graphics g (image);
    g.fillAll (Colours::paper);

    // The duration is zero when the sample rate is not positive.
    const auto durationSeconds = d.sampleRate > 0.0 ? (double) d.numSamples / d.sampleRate : 0.0;
    // The hop is taken from the first two frames; with fewer than two, 0.01 s is assumed.
    const auto hopSeconds = frames.size() > 1 ? frames[1].timeSeconds - frames[0].timeSeconds : 0.01;
    const Mapping map { { leftMargin, topMargin, (float) plotWidth - leftMargin - rightMargin,
                          (float) plotHeight - topMargin - bottomMargin },
                        std::max (durationSeconds, 0.01),   // an empty input still gets an axis
                        noteRange (frames) };

    // Title, settings and the before/after figures.
    g.setColour (Colours::ink);
    g.setFont (plotFont (26.0f, juce::Font::bold));
    // One line, squeezed horizontally down to 60 % before the text is cut, so long input names
    // still fit.
    g.drawFittedText (plotTitle (d), juce::Rectangle<float> (24.0f, 14.0f, (float) plotWidth - 48.0f, 32.0f).toNearestInt(),
                      juce::Justification::centredLeft, 1, 0.6f);

    g.setFont (plotFont (16.0f));
    g.setColour (Colours::mutedInk);
    const auto settings = "key " + settingText (d, ParameterIds::key) + " " + settingText (d, ParameterIds::scale)
                        + "   retune speed " + settingText (d, ParameterIds::speed)
                        + "   amount " + settingText (d, ParameterIds::amount)
                        + "   natural sustain " + settingText (d, ParameterIds::natural)
                        + "   reference " + settingText (d, ParameterIds::reference)
                        + "   output " + settingText (d, ParameterIds::output)
                        + "   range " + settingText (d, ParameterIds::range)
                        + (settingText (d, ParameterIds::bypass) == "on" ? "   BYPASSED" : "")
                        + "   " + juce::String (d.sampleRate, 0) + " Hz, " + juce::String (durationSeconds, 2) + " s";
    g.drawText (settings, juce::Rectangle<float> (24.0f, 48.0f, (float) plotWidth - 48.0f, 22.0f), juce::Justification::centredLeft);

    g.setColour (Colours::ink);
    g.drawText ("distance from the nearest note of the scale, median: before " + centsText (summary.before.medianCents)
                    + " cents, after " + centsText (summary.after.medianCents) + " cents;   95th percentile: before "
                    + centsText (summary.before.percentile95Cents) + ", after " + centsText (summary.after.percentile95Cents) + " cents",
                juce::Rectangle<float> (24.0f, 74.0f, (float) plotWidth - 48.0f, 22.0f), juce::Justification::centredLeft);

    drawLegend (g, { 24.0f, 106.0f, (float) plotWidth - 48.0f, 26.0f }, d.notesFileName);

    g.setColour (Colours::plotArea);
    g.fillRect (map.area);
    drawNoteGrid (g, map, params);
    drawTimeAxis (g, map);
    drawTargets (g, map, frames, hopSeconds);

    drawPitchCurve (g, map, frames, [] (const FrameRecord& f) { return f.voiced ? std::optional<float> (f.detectedNote) : std::nullopt; },
                    Colours::input, 2.0f);
    drawPitchCurve (g, map, frames, [] (const FrameRecord& f) { return f.outputVoiced ? std::optional<float> (f.outputNote) : std::nullopt; },
                    Colours::output, 2.5f);

    // Shown only when neither side has a voiced frame. It tells an empty input apart from audio
    // without any pitch.
    if (summary.before.voicedFrames == 0 && summary.after.voicedFrames == 0)
    {
        g.setColour (Colours::mutedInk);
        g.setFont (plotFont (22.0f));
        g.drawText (d.numSamples == 0 ? "the input holds no audio" : "no pitched frames found", map.area, juce::Justification::centred);
    }

    g.setColour (Colours::mutedInk);
    // The border is drawn last, so it sits over the bands and curves at the area's edge.
    g.drawRect (map.area, 1.0f);
    return image;
}

} // namespace korvane::render
