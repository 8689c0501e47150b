// Saving and restoring the parameter values: the blob layout, round trips,
// the engine reset a restore requests, and blobs that must change nothing.

#include "ProcessorTestSupport.h"

#include <plugin/StateRestore.h>

#include <cstring>
#include <random>

namespace korvane::test
{
namespace
{
// Returns the blob exactly as the processor saves it, so tests can restore it elsewhere and
// compare two saves byte for byte.
juce::MemoryBlock saveState (KorvaneProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// Builds a blob in the saved layout: four magic bytes, a 32-bit length written little-endian by
// MemoryOutputStream, the text, then one zero byte. A negative lengthField writes the real text
// size; any other value is written as its low 32 bits, so 0xffffffff lands in the field as all
// ones.
juce::MemoryBlock wrapXml (const std::string& xml, std::int64_t lengthField = -1)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.write ("VC2!", 4);
    out.writeInt (lengthField >= 0 ? (int) (std::uint32_t) lengthField : (int) xml.size());
    out.write (xml.data(), xml.size());
    // The terminating zero is not counted in the length, which is why BlobLayout expects the
    // length to be the total size minus 9 (4 magic + 4 length + 1 zero).
    out.writeByte (0);
    out.flush();
    return blob;
}

// Saved text starts with exactly this prefix, trailing space included (BlobLayout checks it), so
// hand-built blobs begin the same way.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** A prepared processor with a voiced history, whose output is therefore not silent. */
struct RunningProcessor
{
    // Prepares at 48 kHz with 512-sample blocks and runs 12000 samples of a 225 Hz sine, so the
    // engine has a voiced history and non-silent output before any restore.
    RunningProcessor()
    {
        processor.prepareToPlay (48000.0, 512);
        process<float> (processor, sine<float> (225.0, 48000.0, 12000), 512);
    }

    /** Whether the next block starts from a reset engine: its delay line is
        then empty, so a block shorter than the latency comes out silent. */
    bool nextBlockWasReset()
    {
        // One 256-sample block; only output made entirely of exact zeros counts as a reset, since
        // a non-reset engine still has signal in its delay line.
        const auto output = process<float> (processor, sine<float> (225.0, 48000.0, 256, 0.5, 12000), 256);
        return std::all_of (output.begin(), output.end(), [] (float x) { return x == 0.0f; });
    }

    KorvaneProcessor processor;
};

// With a 300-byte text the blob is 309 bytes: magic at 0..3, length 300 at 4..7, text at 8..307,
// zero at 308.
TEST (State, BlobLayout)
{
    KorvaneProcessor processor;
    setParameter (processor, "reference", 432.0f);
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const char*> (blob.getData());

    // At least one text byte must exist before the offsets below are read.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const std::string text (bytes + 8, blob.getSize() - 9);
    EXPECT_EQ (text.find ('\n'), std::string::npos) << "single line";
    // rfind with position 0 is a starts-with test: it can only match at the very beginning.
    EXPECT_EQ (text.rfind (declaration, 0), 0u) << text;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) blob.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KorvaneState");

    // Every child must be a PARAM and the set of ids must equal ParameterIds::all, so no parameter
    // is missing and none is unknown.
    std::set<std::string> ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.insert (child->getStringAttribute ("id").toStdString());
        if (child->getStringAttribute ("id") == "reference")
        {
            // The XML holds the plain value 432, not the normalised 0..1 value setParameter passes
            // to the host.
            EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), 432.0f);
        }
    }

    EXPECT_EQ (ids, std::set<std::string> (ParameterIds::all.begin(), ParameterIds::all.end()));
}

TEST (State, RoundTripRestoresEveryValueAndResetsAtTheNextBlock)
{
    // Each value goes through the host path, so the source's live values are the clamped and
    // snapped ones that get saved.
    KorvaneProcessor source;
    const std::pair<const char*, float> settings[] { { "speed", 12.3f }, { "amount", 66.6f }, { "natural", 0.0f },
                                                     { "reference", 445.5f }, { "output", -3.2f }, { "key", 7.0f },
                                                     { "scale", 2.0f }, { "range", 3.0f }, { "bypass", 1.0f } };
    for (const auto& [id, value] : settings)
        setParameter (source, id, value);

    const auto blob = saveState (source);

    // The target is already running, so the reset a restore requests shows up as silence in
    // nextBlockWasReset.
    RunningProcessor target;
    target.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    // Compared element by element in ParameterIds::all order.
    EXPECT_EQ (allLiveValues (target.processor), allLiveValues (source));
    EXPECT_EQ (saveState (target.processor), blob) << "saving the restored state gives the same bytes";
    EXPECT_TRUE (target.nextBlockWasReset());

    // A fresh instance's defaults survive the trip too.
    KorvaneProcessor fresh, other;
    // Speed is moved away first so the restore has to overwrite it back to the default, not just
    // leave it alone.
    setParameter (other, "speed", 150.0f);
    const auto defaults = saveState (fresh);
    other.setStateInformation (defaults.getData(), (int) defaults.getSize());
    EXPECT_EQ (allLiveValues (other), allLiveValues (fresh));
}

TEST (State, AcceptedBlobsClampAndSnapTheirValues)
{
    struct Case { const char* label; juce::MemoryBlock blob; std::vector<std::pair<const char*, float>> expected; };

    // Wraps PARAM children in the declaration and the KorvaneState root, the shape a saved blob
    // has.
    const auto params = [] (const std::string& children) { return declaration + "<KorvaneState>" + children + "</KorvaneState>"; };
    const auto valid = params ("<PARAM id=\"speed\" value=\"80\"/>");

    // Worked cases: speed 250 clamps to 200, reference 1e9 to 450, key 15 to 11, bypass -3 to 0;
    // reference 441.23 snaps to 441.2 and scale 1.4 to 1. A length field 1000 bytes past the data
    // still restores speed 80.
    const Case cases[] {
        { "values beyond the range ends",
          wrapXml (params ("<PARAM id=\"speed\" value=\"250\"/><PARAM id=\"output\" value=\"-12.04\"/>"
                           "<PARAM id=\"reference\" value=\"1e9\"/><PARAM id=\"key\" value=\"15\"/><PARAM id=\"bypass\" value=\"-3\"/>")),
          { { "speed", 200.0f }, { "output", -12.0f }, { "reference", 450.0f }, { "key", 11.0f }, { "bypass", 0.0f } } },
        { "values between steps",
          wrapXml (params ("<PARAM id=\"reference\" value=\"441.23\"/><PARAM id=\"natural\" value=\"33.349\"/><PARAM id=\"scale\" value=\"1.4\"/>")),
          { { "reference", 441.2f }, { "natural", 33.3f }, { "scale", 1.0f } } },
        { "length field beyond the data present is cut to the data",
          wrapXml (valid, (std::int64_t) valid.size() + 1000), { { "speed", 80.0f } } },
        { "parameters missing from the blob take their defaults",
          wrapXml (params ("<PARAM id=\"amount\" value=\"10\"/>")), { { "amount", 10.0f }, { "speed", 40.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        RunningProcessor target;
        // Speed 5 is set first so the case expecting 40 shows that a parameter missing from the
        // blob is set to its default, not left at its old value.
        setParameter (target.processor, "speed", 5.0f);
        target.processor.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR (liveValue (target.processor, id), value, 1.0e-4f) << id;

        // Every accepted blob also requests a reset, even when it names only one parameter.
        EXPECT_TRUE (target.nextBlockWasReset());
    }
}

TEST (State, DamagedOrForeignBlobsChangeNothing)
{
    KorvaneProcessor reference;
    const auto good = saveState (reference);
    const auto* goodBytes = static_cast<const char*> (good.getData());

    // A fixed seed makes the random blob the same on every run, so a failure can be repeated.
    std::mt19937 random (20240611u);
    juce::MemoryBlock noise (4096);
    for (std::size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (random() & 0xff);

    juce::MemoryBlock noiseWithMagic (noise);
    // Overwrites the first four bytes with the magic, so the random data gets past the magic check
    // and reaches the later checks.
    std::memcpy (noiseWithMagic.getData(), "VC2!", 4);

    juce::MemoryBlock badMagic (good);
    badMagic[0] = 'X';

    // Only the magic and length field, with no text and no terminating zero.
    juce::MemoryBlock headerOnly (goodBytes, 8);
    juce::MemoryBlock truncated (goodBytes, good.getSize() / 2);

    const auto params = declaration + "<KorvaneState><PARAM id=\"speed\" value=\"80\"/></KorvaneState>";
    // Here \xC3 opens a two-byte UTF-8 sequence but is followed by a quote character, and in
    // leadByteAtEnd \xF0 opens a four-byte sequence with nothing after it.
    std::string invalidUtf8 = declaration + "<KorvaneState><PARAM id=\"speed\" value=\"80\"/><X a=\"\xC3\"/></KorvaneState>";
    std::string leadByteAtEnd = params + "\xF0";

    // Both texts open 200000 unclosed levels. In nestedBehindDecoys each level hides a closing tag
    // inside a quoted value, a comment and CDATA, so a depth count that did not skip these would
    // see every level closed.
    std::string deeplyNested = declaration + "<KorvaneState>", nestedBehindDecoys = deeplyNested;
    for (int level = 0; level < 200000; ++level)
    {
        deeplyNested += "<a>";
        nestedBehindDecoys += "<a x='/>'><!-- </a> --><![CDATA[</a>]]>";
    }

    struct Case { const char* label; juce::MemoryBlock blob; };
    const Case cases[] {
        { "empty", juce::MemoryBlock() },
        { "random bytes", noise },
        { "random bytes behind the magic", noiseWithMagic },
        { "other magic", badMagic },
        { "header only", headerOnly },
        { "truncated", truncated },
        { "length field zero", wrapXml (params, 0) },
        { "length field with the top bit set", wrapXml (params, (std::int64_t) (0x80000000u + params.size())) },
        { "length field of all ones", wrapXml (params, (std::int64_t) 0xffffffffu) },
        { "truncated with a long length field", wrapXml (params.substr (0, params.size() / 2), (std::int64_t) params.size()) },
        { "not XML", wrapXml ("this is not xml at all") },
        { "foreign root", wrapXml (declaration + "<OtherPluginState><PARAM id=\"speed\" value=\"80\"/></OtherPluginState>") },
        { "root tag differs in case", wrapXml (declaration + "<korvanestate><PARAM id=\"speed\" value=\"80\"/></korvanestate>") },
        { "malformed UTF-8", wrapXml (invalidUtf8) },
        { "cut UTF-8 sequence at the end", wrapXml (leadByteAtEnd) },
        { "value not a number (nan)", wrapXml (declaration + "<KorvaneState><PARAM id=\"speed\" value=\"nan\"/></KorvaneState>") },
        { "value infinite", wrapXml (declaration + "<KorvaneState><PARAM id=\"output\" value=\"-inf\"/></KorvaneState>") },
        { "text inside the state", wrapXml (declaration + "<KorvaneState>hello<PARAM id=\"speed\" value=\"80\"/></KorvaneState>") },
        { "text inside a parameter", wrapXml (declaration + "<KorvaneState><PARAM id=\"speed\" value=\"80\">80</PARAM></KorvaneState>") },
        { "nested far deeper than any state", wrapXml (deeplyNested) },
        { "deep nesting between closing tags in comments, CDATA and values", wrapXml (nestedBehindDecoys) },
        { "attribute given twice", wrapXml (declaration + "<KorvaneState><PARAM id=\"speed\" value=\"20\" value=\"80\"/></KorvaneState>") },
        // The framework's parser loops for ever on this one: the host would hang.
        { "an instruction inside the state, text after it", wrapXml (declaration + "<KorvaneState><?x?>;<PARAM id=\"speed\" value=\"80\"/></KorvaneState>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        RunningProcessor target;
        // Two values are moved off their defaults so that a rejected blob that still applied
        // defaults would change the snapshot taken next.
        setParameter (target.processor, "speed", 5.0f);
        setParameter (target.processor, "key", 4.0f);
        const auto before = allLiveValues (target.processor);

        target.processor.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (allLiveValues (target.processor), before);
        // A rejected blob must also not request a reset: the running engine keeps its delay line.
        EXPECT_FALSE (target.nextBlockWasReset());
    }

    // A host passing a size with no data behind it.
    RunningProcessor target;
    const auto before = allLiveValues (target.processor);
    // A null pointer with a positive size, and good data with a negative size, must both be
    // ignored.
    target.processor.setStateInformation (nullptr, 1000);
    target.processor.setStateInformation (good.getData(), -5);
    EXPECT_EQ (allLiveValues (target.processor), before);
    EXPECT_FALSE (target.nextBlockWasReset());
}

// nestingWithin is true when real open tags never go deeper than maximumDepth. For example,
// "<a><b></b></a>" reaches depth 2, so it passes at 2 and fails at 1. A quoted '/>' leaves <a>
// open, so the <b> after it makes depth 2. An unclosed comment hides everything after it, leaving
// depth 1.
TEST (State, NestingIsCountedFromRealTagsOnly)
{
    struct Case { const char* label; const char* xml; int maximumDepth; bool within; };
    const Case cases[] {
        { "at the limit", "<a><b></b></a>", 2, true },
        { "one beyond the limit", "<a><b></b></a>", 1, false },
        { "self-closing children add no level", "<a><b/><c x='1'/></a>", 1, true },
        { "siblings add no level", "<a></a><b></b><c></c>", 1, true },
        { "never closed", "<a><b><c>", 2, false },
        { "tags inside a comment", "<a><!-- <b><c> --></a>", 1, true },
        { "tags inside CDATA", "<a><![CDATA[<b><c>]]></a>", 1, true },
        { "tags inside quoted values", "<a x='<b>' y=\"<c>\"></a>", 1, true },
        { "a quoted '/>' does not close the tag", "<a x='/>'><b></b></a>", 1, false },
        { "declaration and doctype", "<?xml version='1.0'?><!DOCTYPE a><a></a>", 1, true },
        { "a comment left open hides the rest", "<a><!-- <b><c>", 1, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nestingWithin (c.xml, c.maximumDepth), c.within) << c.label;
}

// instructionAfterTheRoot is true for a '<?' met once the root has opened, whether inside it,
// inside a child, after it, or left unclosed. It is false for instructions before the root, and
// for an escaped "&lt;?" in a value.
TEST (State, InstructionsAreAcceptedOnlyBeforeTheRoot)
{
    struct Case { const char* label; const char* xml; bool refused; };
    const Case cases[] {
        { "the declaration the framework writes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<a><b x=\"1\"/></a>", false },
        { "after a doctype and a comment", "<?xml version='1.0'?><!DOCTYPE a><!-- c --><a/>", false },
        { "a '<' in a value, as the framework writes it", "<a x=\"&lt;?\"/>", false },
        { "inside the root", "<a><?x?>;</a>", true },
        { "inside a child", "<a><b><?x y?></b></a>", true },
        { "after the root", "<a/><?x?>", true },
        { "left open inside the root", "<a><?x", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (instructionAfterTheRoot (c.xml), c.refused) << c.label;
}

} // namespace
} // namespace korvane::test
