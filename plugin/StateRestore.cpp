#include "StateRestore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korvane
{

juce::ValueTree restoredStateTree (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& store)
{
    // The framework's binary-XML wrapper: magic, length, UTF-8 text. The text
    // is checked before it is decoded because the framework's decoder asserts
    // on malformed UTF-8, and a damaged blob is to be ignored, not reported.
    constexpr int headerSize = 8;
    constexpr std::uint32_t magic = 0x21324356;   // "VC2!"

    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (textLength <= 0)
        return {};

    const auto available = std::min (sizeInBytes - headerSize, textLength);

    constexpr int deepestAcceptedNesting = 16;

    const std::string_view text { bytes + headerSize, (std::size_t) available };

    if (! juce::CharPointer_UTF8::isValidString (bytes + headerSize, available)
        || ! nestingWithin (text, deepestAcceptedNesting)
        || instructionAfterTheRoot (text))
        return {};

    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + headerSize, available));

    // Exact match: the framework's hasTagName also accepts another case, and
    // such a root would become the type of every state saved afterwards.
    if (xml == nullptr || xml->getTagName() != store.state.getType().toString() || ! isPlainTree (*xml))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || ! sanitiseRestoredValues (tree, store))
        return {};

    return tree;
}

bool sanitiseRestoredValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& store)
{
    static const juce::Identifier idProperty { "id" }, valueProperty { "value" };

    for (auto child : tree)
    {
        if (! child.hasProperty (idProperty) || ! child.hasProperty (valueProperty))
            continue;

        auto* parameter = store.getParameter (child[idProperty].toString());

        if (parameter == nullptr)
            continue;

        const auto value = static_cast<double> (child[valueProperty]);

        if (! std::isfinite (value))
            return false;

        const auto& range = parameter->getNormalisableRange();
        child.setProperty (valueProperty, juce::jlimit ((double) range.start, (double) range.end, value), nullptr);
    }

    return true;
}

bool instructionAfterTheRoot (std::string_view text) noexcept
{
    for (auto i = text.find ('<'); i != std::string_view::npos; i = text.find ('<', i + 1))
    {
        // The root opens at the first '<' that begins neither a declaration
        // or instruction ("<?") nor a doctype or comment ("<!").
        if (i + 1 < text.size() && text[i + 1] != '?' && text[i + 1] != '!')
            return text.find ("<?", i) != std::string_view::npos;
    }

    return false;
}

bool nestingWithin (std::string_view text, int maximumDepth) noexcept
{
    // What the parser skips whole, each from its opener to its terminator;
    // "<!" last, since the openers before it begin with it too.
    struct Skipped
    {
        std::string_view opener, terminator;
    };

    static constexpr Skipped skipped[] { { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" }, { "<!", ">" } };

    const auto skipFrom = [&text] (std::size_t i) -> std::size_t
    {
        for (const auto& s : skipped)
        {
            if (text.substr (i).starts_with (s.opener))
            {
                const auto found = text.find (s.terminator, i + s.opener.size());
                return found == std::string_view::npos ? text.size() : found + s.terminator.size();
            }
        }

        return i;
    };

    int depth = 0;
    std::size_t i = 0;

    while ((i = text.find ('<', i)) != std::string_view::npos)
    {
        if (const auto next = skipFrom (i); next != i)
        {
            i = next;
            continue;
        }

        const auto rest = text.substr (i);

        // An element tag: find its end outside quoted attribute values.
        const auto closing = rest.size() > 1 && rest[1] == '/';
        auto selfClosing = false;
        auto j = i + 1;

        for (char quote = 0; j < text.size(); ++j)
        {
            const auto c = text[j];

            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                selfClosing = text[j - 1] == '/';
                break;
            }
        }

        if (closing)
            depth = std::max (0, depth - 1);
        else if (! selfClosing && ++depth > maximumDepth)
            return false;

        i = j;
    }

    return true;
}

bool isPlainTree (const juce::XmlElement& element)
{
    if (! juce::XmlElement::isValidXmlName (element.getTagName()))
        return false;

    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (! juce::XmlElement::isValidXmlName (element.getAttributeName (i)))
            return false;

        names.add (element.getAttributeName (i));
    }

    names.sort (false);

    for (int i = 1; i < names.size(); ++i)
        if (names[i] == names[i - 1])
            return false;

    for (auto* child : element.getChildIterator())
        if (child->isTextElement() || ! isPlainTree (*child))
            return false;

    return true;
}

} // namespace korvane
