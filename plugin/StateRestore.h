#pragma once

// The checks a saved state passes before it replaces the parameters. A state
// blob comes from the host, which may hand back a damaged file, another
// plug-in's state or something a user edited by hand; whatever it holds, a
// restore either takes it as a whole or changes nothing.

#include <JuceHeader.h>

#include <string_view>

namespace korvane
{

/** The parameter tree in a state blob, ready for replaceState, or an invalid
    tree when the blob is to be ignored. The blob is the framework's
    binary-XML wrapper (magic, length, UTF-8 text); it is accepted only if the
    text is valid UTF-8 nested no deeper than a saved state could be, parses
    as XML whose root is exactly the store's state type, and makes a plain
    value tree (see isPlainTree) whose parameter values are all finite. Values
    outside a parameter's range are clamped into it. Any thread; reads the
    store's parameters but changes nothing. */
juce::ValueTree restoredStateTree (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& store);

/** The parameter values of a restored tree, checked before they reach the
    parameters: a value that is not a finite number marks the blob as damaged
    (false: nothing is to be restored), and finite values are clamped into
    their ranges, as the host's own automation would be. */
bool sanitiseRestoredValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& store);

/** Whether the XML text nests elements at most maximumDepth deep, judged from
    the tags alone before anything is parsed. The framework's parser and the
    value-tree conversion recurse once per level, so a damaged blob nested many
    thousands deep would overflow the host's stack; a saved state is two levels
    deep. Comments, CDATA sections, processing instructions and quoted
    attribute values are skipped as the parser skips them, so nothing inside
    them can hide real nesting. */
bool nestingWithin (std::string_view text, int maximumDepth) noexcept;

/** Whether the XML text holds a processing instruction ("<?...?>") after its
    root element opens. The framework's parser never returns from one inside
    an element when text follows it ("<a><?x?>;"): it skips it as white space,
    then steps back to it as the start of the text, again and again, and the
    host hangs. A saved state has one only as its declaration, before the root,
    and the framework writes a '<' in a value as "&lt;", so any other is
    damage. */
bool instructionAfterTheRoot (std::string_view text) noexcept;

/** Whether the XML can be a value tree as the framework writes one: valid
    element and attribute names (the parser lets others through on damaged
    text, and a state holding them would be saved as broken XML), no text
    content (the framework's conversion asserts on it) and no attribute given
    twice (the conversion keeps both, and which one a reader sees changes from
    one save to the next). */
bool isPlainTree (const juce::XmlElement& element);

} // namespace korvane
