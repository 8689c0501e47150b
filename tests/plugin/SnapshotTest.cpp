// The hand-over of analysis values: the sequence-lock rules, and what the
// processor publishes for voiced and unvoiced input.

#include "ProcessorTestSupport.h"
#include "SnapshotRace.h"

namespace korvane::test
{
namespace
{
bool isZeroSnapshot (const AnalysisSnapshot& s)
{
    return s.sequence == 0 && s.detectedHz == 0.0f && s.detectedNote == 0.0f && s.targetNote == 0.0f
        && s.correctionCents == 0.0f && s.confidence == 0.0f && ! s.voiced && ! s.notesGiven;
}

TEST (SnapshotExchange, SequenceRules)
{
    SnapshotSlots slots {};
    SnapshotSequence sequence { 0 };
    EXPECT_TRUE (isZeroSnapshot (readAnalysisSnapshot (slots, sequence))) << "before the first publication";

    const auto frame = numberedFrame (7);
    publishAnalysisFrame (slots, sequence, frame);
    auto first = readAnalysisSnapshot (slots, sequence);
    EXPECT_EQ (first.sequence, 2u);
    EXPECT_EQ (first.detectedHz, 7.0f);
    EXPECT_EQ (first.detectedNote, 7.25f);
    EXPECT_EQ (first.targetNote, 7.5f);
    EXPECT_EQ (first.correctionCents, -7.0f);
    EXPECT_EQ (first.confidence, 0.007f);
    EXPECT_TRUE (first.voiced);
    EXPECT_FALSE (first.notesGiven);
    EXPECT_EQ (readAnalysisSnapshot (slots, sequence).sequence, 2u) << "no new publication, same sequence";

    publishAnalysisFrame (slots, sequence, numberedFrame (9));   // unvoiced
    const auto unvoiced = readAnalysisSnapshot (slots, sequence);
    EXPECT_EQ (unvoiced.sequence, 4u);
    EXPECT_FALSE (unvoiced.voiced);
    EXPECT_EQ (unvoiced.detectedHz, 0.0f);

    publishAnalysisFrame (slots, sequence, numberedFrame (13));   // notes given over MIDI
    EXPECT_TRUE (readAnalysisSnapshot (slots, sequence).notesGiven);

    // A publication under way (odd counter) on every attempt: the reader gives up.
    sequence.fetch_add (1);
    EXPECT_TRUE (isZeroSnapshot (readAnalysisSnapshot (slots, sequence)));
    sequence.fetch_add (1);
    EXPECT_EQ (readAnalysisSnapshot (slots, sequence).sequence, 8u);

    clearAnalysisSlots (slots, sequence);
    EXPECT_TRUE (isZeroSnapshot (readAnalysisSnapshot (slots, sequence)));
}

TEST (SnapshotExchange, ConcurrentReaderNeverSeesATornSet)
{
    const auto result = runSnapshotRace (300'000);
    EXPECT_EQ (result.tornReads, 0);
    EXPECT_GT (result.consistentReads, 0);
}

TEST (SnapshotExchange, ProcessorPublishesWhatTheEngineHears)
{
    KorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (isZeroSnapshot (processor.readAnalysisSnapshot()));

    // Before the first frame is finished (4096 samples after a reset) nothing is published.
    process<float> (processor, sine<float> (225.0, 48000.0, 4000), 512);
    EXPECT_TRUE (isZeroSnapshot (processor.readAnalysisSnapshot()));

    process<float> (processor, sine<float> (225.0, 48000.0, 30000, 0.5, 4000), 512);
    const auto voiced = processor.readAnalysisSnapshot();
    EXPECT_GT (voiced.sequence, 0u);
    EXPECT_EQ (voiced.sequence % 2, 0u);
    EXPECT_TRUE (voiced.voiced);
    EXPECT_NEAR (voiced.detectedHz, 225.0f, 2.0f);
    EXPECT_NEAR (voiced.detectedNote, 57.39f, 0.1f);
    EXPECT_EQ (voiced.targetNote, 57.0f);
    EXPECT_GT (voiced.confidence, 0.5f);

    // Silence: frames keep coming, without pitch, and all values are zero.
    process<float> (processor, std::vector<float> (30000, 0.0f), 512);
    const auto silent = processor.readAnalysisSnapshot();
    EXPECT_GT (silent.sequence, voiced.sequence);
    EXPECT_FALSE (silent.voiced);
    EXPECT_EQ (silent.detectedHz, 0.0f);
    EXPECT_EQ (silent.detectedNote, 0.0f);
    EXPECT_EQ (silent.targetNote, 0.0f);
    EXPECT_EQ (silent.correctionCents, 0.0f);
    EXPECT_EQ (silent.confidence, 0.0f);

    // Preparing again forgets what was published.
    process<float> (processor, sine<float> (225.0, 48000.0, 30000), 512);
    ASSERT_TRUE (processor.readAnalysisSnapshot().voiced);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (isZeroSnapshot (processor.readAnalysisSnapshot()));

    // A reset request leaves the published values alone until the next frame.
    process<float> (processor, sine<float> (225.0, 48000.0, 30000), 512);
    const auto beforeReset = processor.readAnalysisSnapshot();
    processor.reset();
    process<float> (processor, sine<float> (225.0, 48000.0, 100), 100);
    EXPECT_EQ (processor.readAnalysisSnapshot().sequence, beforeReset.sequence);
}

} // namespace
} // namespace korvane::test
