#pragma once

// A writer publishing numbered frames while a reader hammers the exchange.
// Every field of frame n is derived from n, so a reader can tell whether the
// six values it got belong to one publication. Free of the framework and of
// GoogleTest so it also builds on its own under ThreadSanitizer.

#include <plugin/shared/AnalysisSnapshot.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace korvane::test
{

inline AnalysisFrame numberedFrame (std::int64_t n) noexcept
{
    AnalysisFrame frame;
    frame.voiced = (n % 3) != 0;

    if (frame.voiced)
    {
        frame.detectedHz = (float) n;
        frame.detectedNote = (float) n + 0.25f;
        frame.targetNote = (float) n + 0.5f;
        frame.correctionCents = -(float) n;
        frame.confidence = (float) (n % 1000) / 1000.0f;
        frame.notesGiven = (n % 4) == 1;
    }

    return frame;
}

struct RaceResult
{
    std::int64_t consistentReads = 0;   // with a non-zero sequence
    std::int64_t zeroReads = 0;         // gave up, or nothing published yet
    std::int64_t tornReads = 0;         // values from more than one publication, or a wrong sequence
};

/** Publishes frames 1..publications (frame n at sequence 2n) while another thread reads. */
inline RaceResult runSnapshotRace (std::int64_t publications)
{
    SnapshotSlots slots {};
    SnapshotSequence sequence { 0 };
    std::atomic<bool> writing { true };
    RaceResult result;

    std::thread reader ([&]
    {
        // Keep reading until the writer is done, then once more so the last publication is seen.
        for (bool more = true; more;)
        {
            more = writing.load();
            const auto snapshot = readAnalysisSnapshot (slots, sequence);

            if (snapshot.sequence == 0)
            {
                const auto allZero = snapshot.detectedHz == 0.0f && snapshot.detectedNote == 0.0f && snapshot.targetNote == 0.0f
                                  && snapshot.correctionCents == 0.0f && snapshot.confidence == 0.0f && ! snapshot.voiced
                                 && ! snapshot.notesGiven;
                ++(allZero ? result.zeroReads : result.tornReads);
                continue;
            }

            const auto n = (std::int64_t) (snapshot.sequence / 2);
            const auto expected = numberedFrame (n);
            const auto consistent = snapshot.sequence % 2 == 0 && n >= 1 && n <= publications
                                 && snapshot.voiced == expected.voiced
                                 && snapshot.detectedHz == expected.detectedHz
                                 && snapshot.detectedNote == expected.detectedNote
                                 && snapshot.targetNote == expected.targetNote
                                 && snapshot.correctionCents == expected.correctionCents
                                 && snapshot.confidence == expected.confidence
                                 && snapshot.notesGiven == expected.notesGiven;
            ++(consistent ? result.consistentReads : result.tornReads);
        }
    });

    for (std::int64_t n = 1; n <= publications; ++n)
        publishAnalysisFrame (slots, sequence, numberedFrame (n));

    writing.store (false);
    reader.join();
    return result;
}

} // namespace korvane::test
