// korvane-render's --midi and --key auto / --scale auto, run as a user runs them.
#include "RenderTestSupport.h"

#include <DemoVoice.h>
#include <NoteSelection.h>

#include <cmath>

namespace korvane::test
{
namespace
{
// Both the synthesised inputs and the hop length below assume this rate.
constexpr double rate = 48000.0;
constexpr double hopSeconds = 512.0 / rate; // one analysis hop at 48 kHz

// The detector's 85 ms frames alone put a note-on up to two hops from the
// moment the sung pitch crosses into the note; the note-on is dated again from
// a few periods of the input around it, so it lands within one hop. Frames'
// dates left unrefined, a wrong time base or a shift of half a window are
// outside this.
constexpr double onsetTolerance = 1.0 * hopSeconds;

// Note times are in ticks, as the reader's timestamps are. The end is the timestamp of the
// note-off that the reader paired with the note-on.
struct MidiNote
{
    int note;
    int velocity;
    double startTick;
    double endTick;
};

struct PitchBend
{
    double tick;
    int value; // 0..16383, 8192 centred
};

// tracks stays 0 when the file cannot be read. Notes and the first track name come from track 1,
// bends and the second name from track 2, and track 0 is not looked at.
struct MidiContent
{
    int tracks = 0;
    int ticksPerQuarter = 0;
    juce::String trackName, bendTrackName;
    std::vector<MidiNote> notes;
    std::vector<PitchBend> bends;
};

/** The file as the framework's reader sees it. */
MidiContent readWithFramework (const juce::File& file)
{
    MidiContent content;
    juce::FileInputStream stream (file);
    juce::MidiFile midi;

    // An unreadable file gives the empty content, so every later count check fails instead of
    // crashing.
    if (! stream.openedOk() || ! midi.readFrom (stream))
        return content;

    content.tracks = midi.getNumTracks();
    // getTimeFormat is positive and holds the ticks per quarter for a file timed in ticks.
    content.ticksPerQuarter = midi.getTimeFormat();

    // Stops before the track loops when tracks 1 and 2 do not both exist.
    if (content.tracks < 3)
        return content;

    for (const auto* event : *midi.getTrack (1))
    {
        const auto& message = event->message;

        if (message.isTrackNameEvent())
            content.trackName = message.getTextFromTextMetaEvent();

        // A note-on without a paired note-off is left out, so notes only counts closed notes.
        if (message.isNoteOn() && event->noteOffObject != nullptr)
            content.notes.push_back ({ message.getNoteNumber(), message.getVelocity(), message.getTimeStamp(),
                                       event->noteOffObject->message.getTimeStamp() });
    }

    for (const auto* event : *midi.getTrack (2))
    {
        if (event->message.isTrackNameEvent())
            content.bendTrackName = event->message.getTextFromTextMetaEvent();

        if (event->message.isPitchWheel())
            content.bends.push_back ({ event->message.getTimeStamp(), event->message.getPitchWheelValue() });
    }

    return content;
}

/** The file as Debian's python3-mido reads it, printed as lines of text. */
juce::StringArray readWithMido (const juce::File& file)
{
    // Deltas are summed into absolute ticks. A note_on of velocity 0 is printed as an off, and
    // mido's pitch is signed, centred on 0.
    const char* script = "import sys, mido\n"
                         "m = mido.MidiFile(sys.argv[1])\n"
                         "print('type', m.type, 'ticks', m.ticks_per_beat, 'tracks', len(m.tracks))\n"
                         "for i, track in enumerate(m.tracks):\n"
                         "    t = 0\n"
                         "    for msg in track:\n"
                         "        t += msg.time\n"
                         "        if msg.type == 'track_name': print('name', i, msg.name)\n"
                         "        if msg.type == 'note_on' and msg.velocity > 0: print('on', i, msg.note, msg.velocity, t)\n"
                         "        if msg.type == 'note_off' or (msg.type == 'note_on' and msg.velocity == 0): print('off', i, msg.note, t)\n"
                         "        if msg.type == 'pitchwheel': print('bend', i, msg.pitch, t)\n";

    juce::ChildProcess python;

    // A missing interpreter fails the test here and returns no lines, so the comparison that
    // follows fails as well.
    if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", script, file.getFullPathName() }))
    {
        ADD_FAILURE() << "cannot run /usr/bin/python3 (korvane.sh installs python3-mido)";
        return {};
    }

    // All output is read before waiting; the wait allows up to 30 s, and the exit code must be 0.
    const auto output = python.readAllProcessOutput();
    python.waitForProcessToFinish (30000);
    EXPECT_EQ (python.getExitCode(), 0u) << output;
    // trim drops the final newline, so the list carries no empty last line.
    return juce::StringArray::fromLines (output.trim());
}

/** The lines readWithMido prints for what the framework read. */
juce::StringArray expectedMidoLines (const MidiContent& content)
{
    // The header line and track 1's name open the expected text. Since nothing is printed for
    // track 0, the comparison also requires track 0 to hold no name, notes or bends.
    juce::StringArray lines { "type 1 ticks " + juce::String (content.ticksPerQuarter) + " tracks " + juce::String (content.tracks),
                              "name 1 " + content.trackName };

    // Events in file order: a note's off comes before the next note's on at the same tick.
    std::vector<std::pair<double, juce::String>> events;

    for (const auto& n : content.notes)
    {
        events.emplace_back (n.startTick, "on 1 " + juce::String (n.note) + " " + juce::String (n.velocity) + " " + juce::String ((int) n.startTick));
        // An off is keyed half a tick early so it sorts before an on at the same tick. A note
        // ending at 1920 is keyed 1919.5 and comes before the next note starting at 1920;
        // stable_sort keeps the order of equal keys.
        events.emplace_back (n.endTick - 0.5, "off 1 " + juce::String (n.note) + " " + juce::String ((int) n.endTick));
    }

    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    for (const auto& [tick, line] : events)
        lines.add (line);

    lines.add ("name 2 " + content.bendTrackName);

    for (const auto& bend : content.bends)
        lines.add ("bend 2 " + juce::String (bend.value - 8192) + " " + juce::String ((int) bend.tick));

    return lines;
}

/** When the demo's aimed pitch first lies nearest to a note of C major: where that note begins. */
double expectedOnset (const std::vector<analysis::DemoNote>& melody, std::size_t index, double nominalStart)
{
    // Scans from 0.1 s before to 0.3 s after the nominal start in 0.5 ms steps. It returns the
    // first time the aimed pitch exists and rounds to this note, with key 0 (C) and scale 1
    // (Major), as on the command line.
    for (auto t = nominalStart - 0.1; t < nominalStart + 0.3; t += 0.0005)
        if (const auto pitch = analysis::sungPitchAt (melody, t); pitch && nearestPermittedNote (*pitch, 0, 1) == melody[index].midiNote)
            return t;

    // Never found gives -1, which fails the EXPECT_NEAR on the note's start.
    return -1.0;
}

TEST (RenderMidi, TheDemoComesOutAsItsMelodyReadableByTwoReaders)
{
    TemporaryFolder temp;
    ASSERT_TRUE (writeAudio (temp.file ("demo.wav"), { analysis::synthesiseDemoVoice (rate) }, rate, 24));

    // Key and scale are given rather than found, so the notes are cut to C major exactly as
    // expectedOnset assumes.
    const auto run = runRenderer ({ "--key", "C", "--scale", "major", "--midi", temp.path ("notes.mid"), temp.path ("demo.wav"), temp.path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto midi = readWithFramework (temp.file ("notes.mid"));
    EXPECT_EQ (midi.tracks, 3);
    EXPECT_EQ (midi.ticksPerQuarter, 960);
    // The track names come from the input file's name, here "demo"; the unvoiced test gets
    // "breath" from breath.wav.
    EXPECT_EQ (midi.trackName, "demo");
    EXPECT_EQ (midi.bendTrackName, "demo (sung pitch)");

    const auto& melody = analysis::demoMelody();
    // One MIDI note for each melody note. ASSERT stops before melody is indexed past midi.notes.
    ASSERT_EQ (midi.notes.size(), melody.size()) << run.output;

    auto nominalStart = 0.25; // the demo's lead-in

    for (std::size_t i = 0; i < melody.size(); ++i)
    {
        const auto& sung = midi.notes[i];
        EXPECT_EQ (sung.note, melody[i].midiNote) << "note " << i;
        // At 960 ticks a quarter and 120 bpm a second is 1920 ticks, so a note-on at 2880 ticks is
        // dated 1.5 s.
        EXPECT_NEAR (sung.startTick / 1920.0, expectedOnset (melody, i, nominalStart), onsetTolerance) << "note " << i;
        EXPECT_GT (sung.endTick, sung.startTick);
        EXPECT_GE (sung.velocity, 60) << "a note sung at about -20 dBFS";
        // The next nominal start follows this note's length and its rest.
        nominalStart += melody[i].seconds + melody[i].restAfter;

        // The bends carry how far the singer missed the note: their median
        // over the note is its detuning, at 4096 steps a semitone.
        std::vector<int> bends;

        // Bends in [start, end), so a bend at the note-off tick belongs to the next stretch.
        for (const auto& bend : midi.bends)
            if (bend.tick >= sung.startTick && bend.tick < sung.endTick)
                bends.push_back (bend.value);

        ASSERT_FALSE (bends.empty()) << "note " << i;
        // nth_element leaves the median at the middle index, the upper of the two middles for an
        // even count.
        std::nth_element (bends.begin(), bends.begin() + (std::ptrdiff_t) bends.size() / 2, bends.end());
        // 4096 steps a semitone is 40.96 a cent, so a median of 9175 is (9175 - 8192) / 40.96,
        // about 24 cents sharp.
        EXPECT_NEAR ((bends[bends.size() / 2] - 8192) / 40.96, melody[i].detuneCents, 8.0) << "note " << i;
    }

    // Every note ends with the bend centred again.
    ASSERT_FALSE (midi.bends.empty());
    // The last pitch-wheel event in the file must be the centre value.
    EXPECT_EQ (midi.bends.back().value, 8192);

    EXPECT_EQ (readWithMido (temp.file ("notes.mid")), expectedMidoLines (midi));
}

TEST (RenderMidi, AnUnvoicedTakeWritesAValidFileWithoutNotesAndSaysSo)
{
    TemporaryFolder temp;
    ASSERT_TRUE (writeAudio (temp.file ("breath.wav"), { noise<float> (samplesIn (1.0, rate), 0.05, 11) }, rate, 24));

    const auto run = runRenderer ({ "--midi", temp.path ("none.mid"), temp.path ("breath.wav"), temp.path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Success with no notes is still reported to the user.
    EXPECT_TRUE (run.output.contains ("no sung notes found")) << run.output;

    const auto midi = readWithFramework (temp.file ("none.mid"));
    EXPECT_EQ (midi.tracks, 3);
    EXPECT_EQ (midi.trackName, "breath");
    EXPECT_TRUE (midi.notes.empty());
    EXPECT_TRUE (midi.bends.empty());
    EXPECT_EQ (readWithMido (temp.file ("none.mid")), expectedMidoLines (midi));
}

TEST (RenderEdgeInput, AnInputWithNothingInItRendersToFilesThatSaySo)
{
    // Every file a render writes, for inputs with no audio or no voice: an
    // output in the input's format and layout, a MIDI file without notes, a
    // report and a plot, and a note for the user.
    struct Case
    {
        const char* label;
        const char* input;
        const char* output;
        double sampleRate;
        int bitsPerSample;
        std::size_t channels;
        std::size_t samples;
        bool noise;
        const char* says;
    };

    // Empty files in three formats, rates and layouts, then silence, a single sample and pitchless
    // noise. Only the empty inputs say "holds no audio"; the others are read and simply yield no
    // voice.
    const Case cases[] {
        { "empty mono WAV", "empty.wav", "out.wav", 48000.0, 24, 1, 0, false, "holds no audio" },
        { "empty stereo AIFF", "empty.aiff", "out.aiff", 44100.0, 16, 2, 0, false, "holds no audio" },
        { "empty FLAC", "empty.flac", "out.flac", 96000.0, 24, 1, 0, false, "holds no audio" },
        { "digital silence", "silence.wav", "out.wav", 48000.0, 24, 1, 24000, false, "no sung notes found" },
        { "a single sample", "one.wav", "out.wav", 22050.0, 16, 1, 1, false, "no sung notes found" },
        { "breath noise only", "breath.wav", "out.wav", 48000.0, 24, 1, 48000, true, "no sung notes found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TemporaryFolder temp;
        // Noise or zeros of the case's length; zero samples gives an empty vector.
        const auto content = c.noise ? noise<float> (c.samples, 0.05, 11) : std::vector<float> (c.samples, 0.0f);
        ASSERT_TRUE (writeAudio (temp.file (c.input), Channels (c.channels, content), c.sampleRate, c.bitsPerSample));

        const auto run = runRenderer ({ "--key", "auto", "--midi", temp.path ("notes.mid"), "--report", temp.path ("report.json"),
                                        "--plot", temp.path ("plot.png"), temp.path (c.input), temp.path (c.output) });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;

        const auto input = readAudio (temp.file (c.input));
        const auto output = readAudio (temp.file (c.output));
        ASSERT_TRUE (input.has_value() && output.has_value());
        EXPECT_EQ (output->formatName, input->formatName);
        EXPECT_EQ (output->sampleRate, c.sampleRate);
        // The stereo AIFF also comes out mono.
        EXPECT_EQ (output->channels.size(), 1u) << "the output is mono, as the plug-in";
        // Even with nothing to correct, the output keeps the input's length, including 0 and 1
        // samples.
        EXPECT_EQ (output->length(), c.samples);

        const auto midi = readWithFramework (temp.file ("notes.mid"));
        EXPECT_EQ (midi.tracks, 3);
        EXPECT_TRUE (midi.notes.empty());
        EXPECT_EQ (readWithMido (temp.file ("notes.mid")), expectedMidoLines (midi));

        const auto report = juce::JSON::parse (temp.file ("report.json"));
        // The report counts the input's samples and no voiced frames before correction.
        EXPECT_EQ ((int) report["samples"], (int) c.samples);
        EXPECT_EQ ((int) report["summary"]["before"]["voicedFrames"], 0);
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (temp.file ("plot.png")).isValid());
    }
}

TEST (RenderKeyProgram, TheDemoIsFoundInCMajorAndSaysSoEverywhere)
{
    TemporaryFolder temp;
    // Demo mode with both key and scale left to be found from the synthesised take.
    const auto run = runRenderer ({ "--demo", temp.path ("demo"), "--key", "auto", "--scale", "auto" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("corrected in C Major")) << run.output;
    EXPECT_TRUE (run.output.contains ("C Major found (confidence")) << run.output;

    const auto report = juce::JSON::parse (temp.file ("demo/report.json"));
    const auto found = report["keyFound"];
    EXPECT_EQ (found["choice"].toString(), "C Major");
    EXPECT_EQ (found["found"].toString(), "key and scale");
    EXPECT_FALSE ((bool) found["fallback"]);
    EXPECT_GT ((double) found["confidence"], 0.5);
    EXPECT_LE ((double) found["confidence"], 1.0);
    EXPECT_FALSE (found["runnerUp"].toString().isEmpty());
    // The relative minor of C major, A Natural minor, is named beside the choice.
    EXPECT_EQ (found["relative"].toString(), "A Natural minor");
    // The settings block records the key and scale that were used, not the word "auto".
    EXPECT_EQ (report["settings"]["key"].toString(), "C");
    EXPECT_EQ (report["settings"]["scale"].toString(), "Major");
}

TEST (RenderKeyProgram, EachFileOfABatchGetsItsOwnKeyListedInTheSummary)
{
    TemporaryFolder temp;
    // Builds one DemoNote for each given note number, the last note with different values from the
    // others, and synthesises them as a single voice.
    auto melody = [] (std::vector<int> notes)
    {
        std::vector<analysis::DemoNote> line;

        for (std::size_t i = 0; i < notes.size(); ++i)
            line.push_back ({ notes[i], i % 2 == 0 ? 24.0 : -28.0, i + 1 == notes.size() ? 1.2 : 0.4, (int) (i % 5), 0.0, false });

        return analysis::synthesiseVoice (line, rate);
    };

    // E major, every degree sung, ending on E; then A minor pentatonic, ending on A.
    ASSERT_TRUE (writeAudio (temp.file ("e.wav"), { melody ({ 64, 66, 68, 69, 71, 73, 75, 76, 71, 68, 66, 64 }) }, rate, 24));
    ASSERT_TRUE (writeAudio (temp.file ("a.wav"), { melody ({ 69, 72, 74, 76, 79, 76, 74, 72, 69, 67, 69 }) }, rate, 24));

    // Two inputs in one batch, each left to find its own key.
    const auto run = runRenderer ({ "--key", "auto", "--out-dir", temp.path ("out"), temp.path ("e.wav"), temp.path ("a.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // One summary line names each input path with its key, separated by "; ", in the order the
    // inputs were given.
    EXPECT_TRUE (run.output.contains ("keys found: " + temp.path ("e.wav") + ": E Major; " + temp.path ("a.wav") + ": A Minor pentatonic"))
        << run.output;
}
} // namespace
} // namespace korvane::test
