#include "Fonts.h"

namespace korvane
{
namespace
{
/** The first of the families that is installed, else the framework's own
    choice for that kind of face (a placeholder it resolves to an installed
    family), so that a machine without any of them still gets bold text and
    proper baselines. */
juce::String firstInstalled (std::initializer_list<const char*> preferred, const juce::String& frameworkDefault)
{
    const auto installed = juce::Font::findAllTypefaceNames();

    for (auto* family : preferred)
        if (installed.contains (family))
            return family;

    return frameworkDefault;
}

juce::Font makeFont (const juce::String& family, float height, int styleFlags)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (family, height, styleFlags));
   #else
    return juce::Font (family, height, styleFlags);
   #endif
}

juce::Font makeFont (const juce::String& family, const juce::String& style, float height)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (family, style, height));
   #else
    return juce::Font (family, style, height);
   #endif
}
} // namespace

const juce::String& getArialFamilyName()
{
    static const juce::String family = firstInstalled ({ "Arial", "Liberation Sans", "DejaVu Sans" },
                                                       juce::Font::getDefaultSansSerifFontName());
    return family;
}

const juce::String& getConsolasFamilyName()
{
    static const juce::String family = firstInstalled ({ "Consolas", "Inconsolata", "DejaVu Sans Mono", "Liberation Mono" },
                                                       juce::Font::getDefaultMonospacedFontName());
    return family;
}

juce::Font makeArialFont (float height, int styleFlags)
{
    return makeFont (getArialFamilyName(), height, styleFlags);
}

juce::Font makeConsolasFont (float height)
{
    return makeFont (getConsolasFamilyName(), "Regular", height);
}

float stringWidth (const juce::Font& font, const juce::String& text)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
   #else
    return font.getStringWidthFloat (text);
   #endif
}

} // namespace korvane
