#pragma once

// What drawing code handed to the renderer: every fill with its colour, and
// every text with its characters and where its ink lies. Lets a test check a
// picture the way a viewer reads it (which numbers, where, overlapping or
// not) where pixels alone would need reading back.

#include <JuceHeader.h>

#include <functional>
#include <vector>

namespace korvane::test
{

/** One fill the drawing code asked for, as the software renderer received it. */
struct DrawOp
{
    enum class Kind { path, rect, glyph };

    Kind kind;
    juce::FillType fill;
    juce::Rectangle<float> bounds; // in the drawing's coordinates; for a glyph, its ink
    juce::Font font;               // the font in effect (meaningful for glyphs)
    int glyph = -1;                // the typeface's glyph number, for glyphs

    juce::Colour colour() const { return fill.colour; }
    bool isGradient() const { return fill.isGradient(); }
};

/** A run of glyphs drawn one after the other, read back as text. */
struct DrawnText
{
    juce::String text;
    juce::Rectangle<float> ink; // union of the glyphs' outlines
    juce::Font font;
    juce::Colour colour;
};

/** The software renderer, noting every fill and glyph while still painting
    into the image. */
class RecordingContext final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using Base = juce::LowLevelGraphicsSoftwareRenderer;

    explicit RecordingContext (const juce::Image& target) : Base (target) {}

    void setFill (const juce::FillType& newFill) override
    {
        currentFill = newFill;
        Base::setFill (newFill);
    }

    void setFont (const juce::Font& newFont) override
    {
        currentFont = newFont;
        Base::setFont (newFont);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
    {
        ops.push_back ({ DrawOp::Kind::path, currentFill, path.getBoundsTransformed (transform), currentFont });
        Base::fillPath (path, transform);
    }

    void fillRect (const juce::Rectangle<float>& area) override
    {
        ops.push_back ({ DrawOp::Kind::rect, currentFill, area, currentFont });
        Base::fillRect (area);
    }

    void fillRect (const juce::Rectangle<int>& area, bool replace) override
    {
        ops.push_back ({ DrawOp::Kind::rect, currentFill, area.toFloat(), currentFont });
        Base::fillRect (area, replace);
    }

   #if JUCE_MAJOR_VERSION >= 8
    // The framework 8 hands the renderer a run of glyphs with their positions.
    void drawGlyphs (juce::Span<const uint16_t> glyphs, juce::Span<const juce::Point<float>> positions,
                     const juce::AffineTransform& transform) override
    {
        for (size_t i = 0; i < glyphs.size(); ++i)
            noteGlyph (glyphs[i], juce::AffineTransform::translation (positions[i]).followedBy (transform));

        Base::drawGlyphs (glyphs, positions, transform);
    }
   #else
    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        noteGlyph (glyphNumber, transform);
        Base::drawGlyph (glyphNumber, transform);
    }
   #endif

    std::vector<DrawOp> ops;

private:
    void noteGlyph (int glyphNumber, const juce::AffineTransform& transform)
    {
        // Outlines come at height 1; the renderer scales them by the font the
        // same way before placing them.
        juce::Path outline;
       #if JUCE_MAJOR_VERSION >= 8
        currentFont.getTypefacePtr()->getOutlineForGlyph (currentFont.getMetricsKind(), glyphNumber, outline);
       #else
        currentFont.getTypefacePtr()->getOutlineForGlyph (glyphNumber, outline);
       #endif
        const auto height = currentFont.getHeight();
        const auto toPlace = juce::AffineTransform::scale (height * currentFont.getHorizontalScale(), height).followedBy (transform);

        ops.push_back ({ DrawOp::Kind::glyph, currentFill, outline.getBoundsTransformed (toPlace), currentFont, glyphNumber });
    }

    juce::FillType currentFill;
   #if JUCE_MAJOR_VERSION >= 8
    juce::Font currentFont { juce::FontOptions {} };
   #else
    juce::Font currentFont;
   #endif
};

struct Recording
{
    juce::Image image;
    std::vector<DrawOp> ops;

    std::vector<DrawOp> glyphs() const
    {
        std::vector<DrawOp> result;

        for (auto& op : ops)
            if (op.kind == DrawOp::Kind::glyph)
                result.push_back (op);

        return result;
    }

    /** The texts drawn, in drawing order: each unbroken run of glyphs is one
        text (spaces draw nothing, so "+50 cents" reads "+50cents"). Only
        printable ASCII is read back; anything else shows as '?'. */
    std::vector<DrawnText> texts() const
    {
        std::vector<DrawnText> result;
        auto inRun = false;

        for (auto& op : ops)
        {
            if (op.kind != DrawOp::Kind::glyph)
            {
                inRun = false;
                continue;
            }

            if (! inRun)
                result.push_back ({ {}, op.bounds, op.font, op.colour() });

            auto& text = result.back();
            text.text << characterOf (op);
            text.ink = text.ink.getUnion (op.bounds);
            inRun = true;
        }

        return result;
    }

private:
    static juce::juce_wchar characterOf (const DrawOp& op)
    {
        juce::Array<int> glyphNumbers;
        juce::Array<float> offsets;

        for (juce::juce_wchar c = 33; c < 127; ++c)
        {
            glyphNumbers.clearQuick(); // the typeface appends
            offsets.clearQuick();
           #if JUCE_MAJOR_VERSION >= 8
            op.font.getTypefacePtr()->getGlyphPositions (op.font.getMetricsKind(), juce::String::charToString (c),
                                                         glyphNumbers, offsets);
           #else
            op.font.getGlyphPositions (juce::String::charToString (c), glyphNumbers, offsets);
           #endif

            if (! glyphNumbers.isEmpty() && glyphNumbers.getFirst() == op.glyph)
                return c;
        }

        return '?';
    }
};

/** Runs a drawing function into a width x height image over backdrop, recording its fills. */
inline Recording record (int width, int height, const std::function<void (juce::Graphics&)>& draw,
                         juce::Colour backdrop = juce::Colours::black)
{
    Recording result { juce::Image (juce::Image::ARGB, width, height, true), {} };
    RecordingContext context (result.image);
    {
        juce::Graphics g (context);
        g.fillAll (backdrop);
        context.ops.clear();
        draw (g);
    }
    result.ops = context.ops;
    return result;
}

} // namespace korvane::test
