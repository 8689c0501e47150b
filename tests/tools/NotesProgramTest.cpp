// korvane-render's --notes: target notes from a Standard MIDI File, run as a
// user runs it, with takes sung by a synthetic voice.
#include "RenderTestSupport.h"

#include <DemoVoice.h>
#include <tests/support/PitchTracking.h>
#include <tests/support/VoiceSignals.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace korvane::test
{
namespace
{
constexpr double rate = 48000.0;

double hzOf (double note) { return 440.0 * std::exp2 ((note - 69.0) / 12.0); }

/** A take as files: the sung line, with a little vibrato, written at 24 bits. */
juce::File writeTake (const TemporaryFolder& temp, const juce::String& name, const std::vector<SungNote>& line)
{
    VoiceOptions voiceOptions;
    voiceOptions.vibratoCents = 6.0;
    const auto voice = sungVowel (line, rate, voiceOptions);
    const auto file = temp.file (name);
    EXPECT_TRUE (writeAudio (file, { std::vector<float> (voice.begin(), voice.end()) }, rate, 24));
    return file;
}

/** The output's pitch on the held part of each sung note (20 ms windows
    every 5 ms from 0.2 s after it starts to its end), in cents from the
    given note of each; measured by autocorrelation, not by the engine's
    detector. */
std::vector<std::vector<double>> heldCents (const juce::File& output, const std::vector<SungNote>& line, const std::vector<int>& targets)
{
    const auto audio = readAudio (output);
    EXPECT_TRUE (audio.has_value());

    if (! audio)
        return {};

    const std::vector<double> x (audio->channels[0].begin(), audio->channels[0].end());
    const auto starts = noteStarts (line, rate);
    std::vector<std::vector<double>> cents (line.size());

    for (std::size_t k = 0; k < line.size(); ++k)
    {
        const auto window = (std::size_t) (0.02 * rate);
        const auto first = starts[k] + (std::size_t) (0.2 * rate);
        const auto last = starts[k] + (std::size_t) (line[k].seconds * rate) - window - (std::size_t) (1.1 * rate / hzOf (targets[k]));

        for (auto start = first; start < last; start += (std::size_t) (0.005 * rate))
        {
            const auto hz = autocorrelationPitch (x, rate, start, window, hzOf (targets[k]));
            cents[k].push_back (hz > 0.0 ? 1200.0 * std::log2 (hz / hzOf (targets[k])) : 1200.0);
        }
    }

    return cents;
}

double percentile95 (const std::vector<double>& cents)
{
    std::vector<double> magnitudes;
    for (const auto c : cents)
        magnitudes.push_back (std::abs (c));
    return percentile (magnitudes, 0.95);
}

/** The notes of a MIDI file's tracks as (note, start tick) pairs, and the
    file itself to edit. */
juce::MidiFile readMidi (const juce::File& file)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    EXPECT_TRUE (stream.openedOk() && midi.readFrom (stream)) << file.getFullPathName();
    return midi;
}

bool writeMidi (const juce::MidiFile& midi, const juce::File& file, int type = 1)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && midi.writeTo (stream, type);
}

const juce::StringArray hardTuningInC { "--key", "C", "--scale", "major", "--speed", "0", "--natural", "0" };

juce::StringArray withArguments (juce::StringArray arguments, const juce::StringArray& more)
{
    arguments.addArray (more);
    return arguments;
}
} // namespace

TEST (RenderNotes, ARoundTripCorrectsAsTheKeyDidAndAMovedNoteMovesItsStretch)
{
    // Sung close to C major; the notes the renderer writes, read back as the
    // notes to correct to, must give the same correction. Then two notes of
    // the file move, by a semitone and by a whole tone: their stretches go
    // to the new notes, the rest stays as it was.
    TemporaryFolder temp;
    const std::vector<SungNote> line { { 57.3, 0.7 }, { 59.6, 0.7 }, { 55.62, 0.7 }, { 60.35, 0.7 }, { 57.2, 0.7 }, { 53.28, 0.7 } };
    const std::vector<int> scaleNotes { 57, 60, 55, 60, 57, 53 };
    const auto take = writeTake (temp, "take.wav", line);

    auto run = runRenderer (withArguments (hardTuningInC, { "--midi", temp.path ("take.mid"), take.getFullPathName(), temp.path ("by-key.wav") }));
    ASSERT_EQ (run.exitCode, 0) << run.output;

    run = runRenderer (withArguments (hardTuningInC, { "--notes", temp.path ("take.mid"), "--report", temp.path ("by-notes.json"),
                                                       "--plot", temp.path ("by-notes.png"), take.getFullPathName(), temp.path ("by-notes.wav") }));
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("corrected to the notes of take.mid")) << run.output;
    EXPECT_TRUE (temp.file ("by-notes.png").existsAsFile());

    // The report says which frames the file's notes chose: those inside the
    // sung notes, not those of the breaths and glides between them.
    std::string error;
    const auto report = parseJsonStrictly (temp.file ("by-notes.json"), error);
    ASSERT_TRUE (report.has_value()) << error;
    EXPECT_EQ ((*report)["notesFile"], "take.mid");
    const auto held = noteStarts (line, rate);
    int given = 0, heldFrames = 0;

    for (const auto& frame : (*report)["frames"])
    {
        const auto sample = (std::size_t) ((double) frame["time"] * rate);
        const auto inHeldPart = std::any_of (held.begin(), held.end(), [&] (std::size_t start)
                                             { return sample > start + (std::size_t) (0.15 * rate) && sample < start + (std::size_t) (0.6 * rate); });
        heldFrames += inHeldPart && frame["voiced"] == true ? 1 : 0;
        given += inHeldPart && frame["voiced"] == true && frame["notesGiven"] == true ? 1 : 0;
    }

    EXPECT_GT (heldFrames, 100);
    EXPECT_EQ (given, heldFrames) << "every frame on a held note took its target from the file";

    const auto byKey = heldCents (temp.file ("by-key.wav"), line, scaleNotes);
    const auto byNotes = heldCents (temp.file ("by-notes.wav"), line, scaleNotes);
    ASSERT_EQ (byKey.size(), line.size());

    for (std::size_t k = 0; k < line.size(); ++k)
    {
        SCOPED_TRACE (k);
        ASSERT_EQ (byKey[k].size(), byNotes[k].size());
        std::vector<double> differences;
        for (std::size_t i = 0; i < byKey[k].size(); ++i)
            differences.push_back (byNotes[k][i] - byKey[k][i]);

        EXPECT_LE (percentile95 (byKey[k]), 3.0) << "the key and scale corrected the note";
        EXPECT_LE (percentile95 (differences), 1.0) << "the round trip corrects as the key and scale did";
    }

    // Move the third sung note up a semitone and the fifth up a whole tone:
    // every note of the file that starts within their stretches. (The file
    // may hold more than one note per sung note, where the detector heard a
    // stretch an octave up; that note has the same pitch class.)
    auto midi = readMidi (temp.file ("take.mid"));
    ASSERT_GE (midi.getNumTracks(), 2);
    midi.convertTimestampTicksToSeconds();
    const auto starts = noteStarts (line, rate);
    const auto stepAt = [&] (double seconds)
    {
        const auto sample = (std::size_t) (seconds * rate);
        if (sample >= starts[2] && sample < starts[3]) return 1;
        if (sample >= starts[4] && sample < starts[5]) return 2;
        return 0;
    };

    const auto original = readMidi (temp.file ("take.mid"));
    std::map<const juce::MidiMessageSequence::MidiEventHolder*, int> offSteps;
    juce::MidiMessageSequence moved;
    int movedNotes = 0;

    for (int i = 0; i < midi.getTrack (1)->getNumEvents(); ++i)
    {
        auto message = original.getTrack (1)->getEventPointer (i)->message;
        const auto* timed = midi.getTrack (1)->getEventPointer (i);

        if (message.isNoteOn())
        {
            const auto step = stepAt (timed->message.getTimeStamp());
            movedNotes += step != 0 ? 1 : 0;
            message.setNoteNumber (message.getNoteNumber() + step);

            if (timed->noteOffObject != nullptr)
                offSteps[timed->noteOffObject] = step;
        }
        else if (message.isNoteOff())
        {
            message.setNoteNumber (message.getNoteNumber() + offSteps[timed]);
        }

        moved.addEvent (message);
    }

    ASSERT_GE (movedNotes, 2);
    juce::MidiFile edited;
    edited.setTicksPerQuarterNote (original.getTimeFormat());
    edited.addTrack (*original.getTrack (0));
    edited.addTrack (moved);
    ASSERT_TRUE (writeMidi (edited, temp.file ("edited.mid")));

    run = runRenderer (withArguments (hardTuningInC, { "--notes", temp.path ("edited.mid"), take.getFullPathName(), temp.path ("moved.wav") }));
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const std::vector<int> movedTargets { 57, 60, 56, 60, 59, 53 };
    const auto byMoved = heldCents (temp.file ("moved.wav"), line, movedTargets);

    for (std::size_t k = 0; k < line.size(); ++k)
        EXPECT_LE (percentile95 (byMoved[k]), 3.0) << "note " << k << " on " << movedTargets[k];
}

TEST (RenderNotes, TheDemoRoundTripsThroughItsOwnNotes)
{
    // The demo at its default settings in C major: its sung notes written as
    // MIDI and read back as the notes to correct to give the same held notes.
    TemporaryFolder temp;
    ASSERT_TRUE (writeAudio (temp.file ("demo.wav"), { analysis::synthesiseDemoVoice (rate) }, rate, 24));
    const juce::StringArray inC { "--key", "C", "--scale", "major" };

    auto run = runRenderer (withArguments (inC, { "--midi", temp.path ("demo.mid"), temp.path ("demo.wav"), temp.path ("by-key.wav") }));
    ASSERT_EQ (run.exitCode, 0) << run.output;
    run = runRenderer (withArguments (inC, { "--notes", temp.path ("demo.mid"), temp.path ("demo.wav"), temp.path ("by-notes.wav") }));
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto byKey = readAudio (temp.file ("by-key.wav")), byNotes = readAudio (temp.file ("by-notes.wav"));
    ASSERT_TRUE (byKey && byNotes);
    const std::vector<double> a (byKey->channels[0].begin(), byKey->channels[0].end());
    const std::vector<double> b (byNotes->channels[0].begin(), byNotes->channels[0].end());

    // Held parts: from 0.3 s into each note (its hold time past the sustain
    // ramp, which starts from wherever each render found the note) to 0.1 s
    // before it ends.
    std::vector<double> differences;
    auto start = 0.25;   // the demo's lead-in
    const auto window = (std::size_t) (0.02 * rate);

    for (const auto& note : analysis::demoMelody())
    {
        const auto hz = hzOf (note.midiNote);
        for (auto t = start + 0.3; t < start + note.seconds - 0.1; t += 0.005)
        {
            const auto at = (std::size_t) (t * rate);
            const auto pitchA = autocorrelationPitch (a, rate, at, window, hz), pitchB = autocorrelationPitch (b, rate, at, window, hz);
            if (pitchA > 0.0 && pitchB > 0.0)
                differences.push_back (std::abs (1200.0 * std::log2 (pitchB / pitchA)));
        }
        start += note.seconds + note.restAfter;
    }

    ASSERT_GT (differences.size(), 300u);
    EXPECT_LE (percentile (differences, 0.95), 1.0);
}

TEST (RenderNotes, AWrongNoteLandsOnTheWrittenNoteTimedByTheFilesTempoMap)
{
    // Written C D E F G; sung with the fourth note a whole tone too high (G),
    // which C major keeps as it is. The file, in two tracks on two channels
    // with a tempo change (90 then 150 bpm), says F: that note must land on F
    // and every other note on its own. In a batch, the one file serves every
    // input.
    TemporaryFolder temp;
    const std::vector<SungNote> sung { { 60.1, 0.6 }, { 62.2, 0.6 }, { 63.9, 0.6 }, { 66.9, 0.6 }, { 67.1, 0.6 } };
    const std::vector<int> written { 60, 62, 64, 65, 67 };
    writeTake (temp, "first.wav", sung);
    writeTake (temp, "second.wav", sung);

    static constexpr int ticksPerQuarter = 480;
    static constexpr double tempoChangeSeconds = 1.2;
    const auto ticksAt = [] (double seconds)
    {
        // 90 bpm up to the change, 150 bpm after it.
        const auto before = std::min (seconds, tempoChangeSeconds) * ticksPerQuarter * 90.0 / 60.0;
        const auto after = std::max (0.0, seconds - tempoChangeSeconds) * ticksPerQuarter * 150.0 / 60.0;
        return std::round (before + after);
    };

    juce::MidiMessageSequence conductor, odd, even;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (666667), 0.0);
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (400000), ticksAt (tempoChangeSeconds));
    double start = 0.0;

    for (std::size_t k = 0; k < written.size(); ++k)
    {
        auto& track = k % 2 == 0 ? even : odd;
        const auto channel = k % 2 == 0 ? 1 : 2;
        track.addEvent (juce::MidiMessage::noteOn (channel, written[k], (juce::uint8) 90), ticksAt (start + 0.02));
        track.addEvent (juce::MidiMessage::noteOff (channel, written[k]), ticksAt (start + sung[k].seconds - 0.02));
        start += sung[k].seconds;
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (conductor);
    file.addTrack (even);
    file.addTrack (odd);
    ASSERT_TRUE (writeMidi (file, temp.file ("melody.mid")));

    auto run = runRenderer (withArguments (hardTuningInC, { temp.path ("first.wav"), temp.path ("by-key.wav") }));
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto byKey = heldCents (temp.file ("by-key.wav"), sung, { 60, 62, 64, 67, 67 });
    EXPECT_LE (percentile95 (byKey[3]), 3.0) << "the scale alone keeps the wrong note on G";

    temp.file ("out").createDirectory();
    run = runRenderer (withArguments (hardTuningInC, { "--notes", temp.path ("melody.mid"), "--out-dir", temp.path ("out"),
                                                       temp.path ("first.wav"), temp.path ("second.wav") }));
    ASSERT_EQ (run.exitCode, 0) << run.output;

    for (const auto* name : { "first.wav", "second.wav" })
    {
        const auto byNotes = heldCents (temp.folder().getChildFile ("out").getChildFile (name), sung, written);
        ASSERT_EQ (byNotes.size(), written.size());

        for (std::size_t k = 0; k < written.size(); ++k)
            EXPECT_LE (percentile95 (byNotes[k]), 3.0) << name << ", note " << k << " on " << written[k];
    }
}

TEST (RenderNotes, NotesSungOneToFiveSemitonesWrongLandOnTheWrittenNotesInBothProducts)
{
    // Each note sung wrong by one to five semitones, above and below, with
    // a singer's detuning; the file holds the written notes. Every held note
    // lands on its written note, in Korvane and in Korvane Live.
    TemporaryFolder temp;
    const std::vector<int> written { 62, 64, 62, 65, 67, 60, 64, 62, 69, 60 };
    const double offsets[] { 1.13, -0.91, -2.37, 2.21, -3.08, 3.17, -4.12, 3.94, -5.06, 4.87 };
    std::vector<SungNote> sung;

    for (std::size_t k = 0; k < written.size(); ++k)
        sung.push_back ({ written[k] + offsets[k], 0.6 });

    writeTake (temp, "take.wav", sung);

    juce::MidiMessageSequence track;
    double start = 0.0;

    for (std::size_t k = 0; k < written.size(); ++k)
    {
        // 120 bpm at 480 ticks a quarter: 960 ticks a second.
        track.addEvent (juce::MidiMessage::noteOn (1, written[k], (juce::uint8) 90), std::round (start * 960.0));
        track.addEvent (juce::MidiMessage::noteOff (1, written[k]), std::round ((start + sung[k].seconds) * 960.0) - 1.0);
        start += sung[k].seconds;
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    ASSERT_TRUE (writeMidi (file, temp.file ("written.mid")));

    for (const bool live : { false, true })
    {
        SCOPED_TRACE (live ? "Korvane Live" : "Korvane");
        auto arguments = withArguments ({ "--speed", "0", "--natural", "0" }, { "--notes", temp.path ("written.mid"), temp.path ("take.wav"), temp.path ("out.wav") });
        if (live)
            arguments.insert (0, "--live");

        const auto run = runRenderer (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto cents = heldCents (temp.file ("out.wav"), sung, written);
        ASSERT_EQ (cents.size(), written.size());

        for (std::size_t k = 0; k < written.size(); ++k)
            EXPECT_LE (percentile95 (cents[k]), 3.0) << "note " << k << ", " << written[k] << " sung " << offsets[k] << " off";
    }
}

TEST (RenderNotes, AFileWithASequencersExtrasAndNotesPastTheInputIsRendered)
{
    // One note, A sharp, held for ten seconds over a take of one: the file
    // ends in a chunk of a sequencer's own and padding. It is read, the take
    // lands on A sharp, and the render says the file goes on past the input.
    TemporaryFolder temp;
    const std::vector<SungNote> line { { 57.4, 1.0 } };
    writeTake (temp, "take.wav", line);

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 58, (juce::uint8) 90), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 58), 9600.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    ASSERT_TRUE (writeMidi (file, temp.file ("long.mid")));

    {
        juce::FileOutputStream stream (temp.file ("long.mid"));   // appends
        const char extra[] { 'X', 'F', 'K', 'M', 0, 0, 0, 3, 1, 2, 3, 0, 0, 0, 0, 0 };
        ASSERT_TRUE (stream.openedOk() && stream.write (extra, sizeof (extra)));
    }

    const auto run = runRenderer ({ "--speed", "0", "--natural", "0", "--notes", temp.path ("long.mid"), temp.path ("take.wav"), temp.path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("past the input's end")) << run.output;
    const auto cents = heldCents (temp.file ("out.wav"), line, { 58 });
    ASSERT_EQ (cents.size(), 1u);
    EXPECT_LE (percentile95 (cents[0]), 3.0);
}

TEST (RenderNotes, AFileThatIsNotMidiIsRefusedBeforeAnythingIsWritten)
{
    TemporaryFolder temp;
    const std::vector<SungNote> line { { 60.2, 0.5 } };
    const auto take = writeTake (temp, "take.wav", line);

    temp.file ("notes.txt").replaceWithText ("C D E F G\n");
    temp.file ("empty.mid").create();
    temp.file ("folder.mid").createDirectory();

    juce::MidiFile independent;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0.0);
    independent.setTicksPerQuarterNote (480);
    independent.addTrack (track);
    ASSERT_TRUE (writeMidi (independent, temp.file ("type2.mid"), 2));

    struct Case { const char* file; const char* message; };
    const Case cases[] {
        { "missing.mid", "does not exist" },
        { "folder.mid", "is a folder" },
        { "notes.txt", "is not a Standard MIDI File" },
        { "empty.mid", "is not a Standard MIDI File" },
        { "take.wav", "is not a Standard MIDI File" },
        { "type2.mid", "type 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto before = temp.snapshot();
        const auto run = runRenderer ({ "--notes", temp.path (c.file), take.getFullPathName(), temp.path ("out.wav") });

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("--notes")) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_EQ (temp.snapshot(), before) << "nothing written, nothing changed";
    }

    // A file with a tempo and no notes is valid; the render says the key and
    // scale chose every note.
    juce::MidiFile tempoOnly;
    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    tempoOnly.setTicksPerQuarterNote (480);
    tempoOnly.addTrack (conductor);
    ASSERT_TRUE (writeMidi (tempoOnly, temp.file ("no-notes.mid")));

    const auto run = runRenderer ({ "--notes", temp.path ("no-notes.mid"), take.getFullPathName(), temp.path ("out.wav") });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("holds no notes")) << run.output;
}
} // namespace korvane::test
