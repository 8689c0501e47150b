#include "NoteList.h"

#include "OnsetRefinement.h"

#include <algorithm>
#include <cmath>

namespace korvane::analysis
{

std::vector<NoteRun> notesForMidi (const PitchAnalysis& analysis)
{
    const auto& frames = analysis.getFrames();
    const auto& params = analysis.getParameters();
    const auto sampleRate = analysis.getSampleRate();
    auto notes = findSungNotes (frames, analysis.hopSeconds());

    // The frames date a note's start only to within a few hops (see
    // refineOnset); the input kept around it dates it to a millisecond or so.
    // Where it cannot, the frames' start stands.
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        auto& note = notes[i];
        const auto around = frames[note.firstFrame].timeSeconds * sampleRate;
        const auto* kept = analysis.keptInputAt ((std::int64_t) std::llround (around));

        if (kept == nullptr)
            continue;

        const OnsetQuestion question { sampleRate, params.referenceHz, params.keyIndex, params.scaleIndex,
                                       note.note, around, analysis.onsetReachSamples() };

        if (const auto onset = refineOnset (kept->samples, kept->firstSample, question))
        {
            // Never before the note ahead of it begins, nor after this one ends.
            const auto earliest = i > 0 ? notes[i - 1].startSeconds + 1.0 / sampleRate : 0.0;
            note.startSeconds = std::clamp (*onset / sampleRate, earliest, note.endSeconds - 1.0 / sampleRate);

            if (i > 0)
                notes[i - 1].endSeconds = std::min (notes[i - 1].endSeconds, note.startSeconds);
        }
    }

    // A slide left out between two notes is not a rest: the first note lasts
    // until the second begins, unless the voice stopped in between.
    for (std::size_t i = 0; i + 1 < notes.size(); ++i)
    {
        const auto gap = std::next (frames.begin(), (std::ptrdiff_t) notes[i].lastFrame + 1);
        const auto next = std::next (frames.begin(), (std::ptrdiff_t) notes[i + 1].firstFrame);

        if (std::all_of (gap, next, [] (const FrameRecord& f) { return f.voiced; }))
        {
            notes[i].endSeconds = notes[i + 1].startSeconds;
            notes[i].lastFrame = notes[i + 1].firstFrame - 1;
        }
    }

    return notes;
}

int velocityForLevel (double levelDb)
{
    return std::clamp ((int) std::lround (1.0 + 126.0 * (levelDb + 60.0) / 60.0), 1, 127);
}

double ticksForSeconds (double seconds)
{
    return seconds * midiBeatsPerMinute / 60.0 * midiTicksPerQuarter;
}

int pitchBendFor (double semitones)
{
    return std::clamp ((int) std::lround (8192.0 + semitones * 8192.0 / pitchBendRangeSemitones), 0, 16383);
}

std::vector<MidiNote> midiNotesFor (const std::vector<NoteRun>& notes)
{
    std::vector<MidiNote> midiNotes;

    for (const auto& note : notes)
    {
        if (note.note < 0 || note.note > 127)
            continue;

        const auto start = std::round (ticksForSeconds (note.startSeconds));
        const auto end = std::max (start + 1.0, std::round (ticksForSeconds (note.endSeconds)));
        midiNotes.push_back ({ note.note, velocityForLevel (note.levelDb), start, end });
    }

    return midiNotes;
}

std::vector<PitchBend> pitchBendsFor (const std::vector<NoteRun>& notes, const std::vector<FrameRecord>& frames)
{
    constexpr int smallestStep = 20; // about half a cent

    std::vector<PitchBend> bends;

    for (const auto& note : notes)
    {
        const auto start = std::round (ticksForSeconds (note.startSeconds));
        const auto end = std::max (start + 1.0, std::round (ticksForSeconds (note.endSeconds)));
        int sent = -1;

        for (auto i = note.firstFrame; i <= note.lastFrame && i < frames.size(); ++i)
        {
            if (! frames[i].voiced)
                continue;

            const auto value = pitchBendFor (frames[i].detectedNote - note.note);

            if (sent < 0 || std::abs (value - sent) >= smallestStep)
            {
                const auto tick = sent < 0 ? start : std::clamp (std::round (ticksForSeconds (frames[i].timeSeconds)), start, end - 1.0);
                bends.push_back ({ tick, value });
                sent = value;
            }
        }

        bends.push_back ({ end, 8192 });
    }

    return bends;
}

} // namespace korvane::analysis
