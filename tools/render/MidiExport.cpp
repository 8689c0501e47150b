#include "MidiExport.h"

#include "CommandLine.h"
#include "OnsetRefinement.h"

#include <algorithm>
#include <cmath>

namespace korvane::render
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

namespace
{
/** The sung pitch around each note as pitch bends: set at the note-on, moved
    whenever it changes audibly, and centred again at the note-off. */
juce::MidiMessageSequence pitchBendTrack (const std::vector<NoteRun>& notes, const std::vector<FrameRecord>& frames,
                                          const juce::String& trackName)
{
    constexpr int smallestStep = 20; // about half a cent

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::textMetaEvent (3, trackName + " (sung pitch)"), 0.0);

    // The bend range, as registered parameter 0 (pitch bend sensitivity).
    for (const auto& [controller, value] : { std::pair { 101, 0 }, { 100, 0 }, { 6, (int) pitchBendRangeSemitones }, { 38, 0 } })
        track.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 0.0);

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
                track.addEvent (juce::MidiMessage::pitchWheel (1, value), tick);
                sent = value;
            }
        }

        track.addEvent (juce::MidiMessage::pitchWheel (1, 8192), end);
    }

    return track;
}
} // namespace

juce::MidiFile makeNoteFile (const std::vector<NoteRun>& notes, const std::vector<FrameRecord>& frames, const juce::String& trackName)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (midiTicksPerQuarter);

    juce::MidiMessageSequence tempo;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / midiBeatsPerMinute)), 0.0);
    tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
    file.addTrack (tempo);

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::textMetaEvent (3, trackName), 0.0); // 3: sequence or track name

    for (const auto& note : notes)
    {
        if (note.note < 0 || note.note > 127)
            continue;

        const auto velocity = (juce::uint8) velocityForLevel (note.levelDb);
        const auto start = std::round (ticksForSeconds (note.startSeconds));
        const auto end = std::max (start + 1.0, std::round (ticksForSeconds (note.endSeconds)));
        track.addEvent (juce::MidiMessage::noteOn (1, note.note, velocity), start);
        track.addEvent (juce::MidiMessage::noteOff (1, note.note), end);
    }

    // Events at the same tick keep the order they were added in, so a
    // note's note-off comes before the next note's note-on.
    track.updateMatchedPairs();
    file.addTrack (track);
    file.addTrack (pitchBendTrack (notes, frames, trackName));
    return file;
}

} // namespace korvane::render
