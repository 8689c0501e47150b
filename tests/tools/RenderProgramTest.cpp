// korvane-render run as a user runs it, on files the tests generate.
#include "RenderTestSupport.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>

namespace korvane::test
{
namespace
{
// 2^-23, the size of one quantisation step when a 24-bit integer sample spans -1 to +1, so a
// tolerance of lsb24 allows each sample to move by one step when it is requantised to 24 bits.
constexpr float lsb24 = 1.0f / 8388608.0f; // one step of a 24-bit file

/** A 225 Hz tone is 38.9 cents above A3 (220 Hz), the nearest note in C chromatic. */
constexpr double detunedHz = 225.0;
// Both test frequencies sit well inside the detector's range, and the correction target is A3
// itself, since 225 Hz is closer to 220 Hz than to the semitone above.
constexpr double correctedHz = 220.0;
// 1200 * log2 (225 / 220) is about 38.906 cents; the report's median "before" deviation is checked
// against this figure within half a cent.
constexpr double detuneCents = 38.906;

/** 0.3 s of quiet noise, which the detector finds unpitched and the plug-in
    passes through dry, then 1.2 s of the detuned tone. */
std::vector<float> noiseThenDetunedTone (double sampleRate)
{
    // The tone starts at 0.3 s and ends at 1.5 s, so at 48 kHz the whole buffer is 72000 samples;
    // the measurement windows below rely on these two boundaries.
    return concatenate (noise<float> (samplesIn (0.3, sampleRate), 0.05, 7), fadedSine (detunedHz, sampleRate, 1.2, 0.5));
}

// Cuts the samples between two times, converting each time to an index by truncation and clamping
// it to the buffer length. For example, at 48000 Hz, 0.0 to 0.2 s gives indices 0 to 9600, and an
// end past the last sample stops at the buffer's size.
std::vector<float> slice (const std::vector<float>& samples, double sampleRate, double fromSeconds, double toSeconds)
{
    const auto from = std::min (samples.size(), (std::size_t) (fromSeconds * sampleRate));
    const auto to = std::min (samples.size(), (std::size_t) (toSeconds * sampleRate));
    return { samples.begin() + (std::ptrdiff_t) from, samples.begin() + (std::ptrdiff_t) to };
}

//==============================================================================
struct RoundTripCase
{
    // Sample rate of the generated input and the rate the output must keep.
    double sampleRate;
    // Passed to the renderer as --block, so one case with an odd size (333) checks that blocks
    // which do not divide the length still give an output of the same length.
    int blockSize;
};

// Lets the test framework print a case as "48000 Hz, block 333" in failure messages instead of raw
// bytes.
void PrintTo (const RoundTripCase& c, std::ostream* out) { *out << c.sampleRate << " Hz, block " << c.blockSize; }

// Each parameterised test gets its own temporary folder through the fixture, so cases never see
// one another's files.
class RenderRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
protected:
    TemporaryFolder temp;
};

// End-to-end check of the renderer's correction: the detuned tone must come out at 220 Hz, the
// unpitched part untouched and aligned, and the file must keep its rate, depth and length.
TEST_P (RenderRoundTrip, DetunedToneComesOutInTuneAlignedAndOfTheSameLength)
{
    // Structured binding unpacks the case into rate and block size.
    const auto [rate, block] = GetParam();
    // The input is written at 24 bits and read back, so the reference below holds exactly the
    // quantised samples the renderer will read.
    ASSERT_TRUE (writeAudio (temp.file ("in.wav"), { noiseThenDetunedTone (rate) }, rate, 24));
    const auto input = readAudio (temp.file ("in.wav"));
    ASSERT_TRUE (input);

    // With --speed 0 and --natural 0 the test expects the output to reach 220 Hz within the
    // measured window; the block size comes from the case.
    const auto run = runRenderer ({ "--speed", "0", "--natural", "0", "--block", juce::String (block), temp.path ("in.wav"), temp.path ("out.wav") });
    // The renderer's console output is streamed into the failure message so a failing run shows
    // what the program printed.
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto output = readAudio (temp.file ("out.wav"));
    ASSERT_TRUE (output);
    // The output must keep the input's rate and its 24-bit depth, since no --float is given.
    EXPECT_EQ (output->sampleRate, rate);
    EXPECT_EQ (output->bitsPerSample, 24);
    ASSERT_EQ (output->channels.size(), 1u);
    // Equal lengths show the renderer does not pad or trim the file for its latency.
    EXPECT_EQ (output->length(), input->length());

    // The latency is gone: the unpitched noise comes out where it went in, sample for sample.
    const auto& in = input->channels[0];
    // Both inputs are mono, so channel 0 is the whole signal.
    const auto& out = output->channels[0];
    // The window stops at 0.2 s, before the tone begins at 0.3 s, so only the dry noise is
    // compared, with a tolerance of zero: any shift of even one sample would make many samples
    // differ.
    EXPECT_EQ (countDifferences (slice (in, rate, 0.0, 0.2), slice (out, rate, 0.0, 0.2), 0.0f), 0u);

    // The window from 1.0 to 1.45 s lies inside the tone (0.3 to 1.5 s) and clear of its fades;
    // the input's own frequency is checked first so that a failure of the output check cannot come
    // from a bad test signal.
    EXPECT_NEAR (measureFrequency (in, rate, samplesIn (1.0, rate), samplesIn (1.45, rate)), detunedHz, 0.05);
    // The output's tolerance of 0.3 Hz is wider than the input's 0.05 Hz, leaving room for the
    // pitch shifter while still ruling out 225 Hz.
    EXPECT_NEAR (measureFrequency (out, rate, samplesIn (1.0, rate), samplesIn (1.45, rate)), correctedHz, 0.3);

    // Nothing but the requested file was left behind.
    EXPECT_EQ (temp.snapshot().size(), 2u);
}

// Three rate and block combinations; the name generator turns { 44100.0, 512 } into
// "At44100Block512", which the test framework accepts as a name since it holds only letters and
// digits.
INSTANTIATE_TEST_SUITE_P (Rates, RenderRoundTrip,
                          ::testing::Values (RoundTripCase { 44100.0, 512 }, RoundTripCase { 48000.0, 333 },
                                             RoundTripCase { 96000.0, 4096 }),
                          [] (const auto& testCase) { return "At" + std::to_string ((int) testCase.param.sampleRate) + "Block" + std::to_string (testCase.param.blockSize); });

// With --bypass and --float, a 32-bit input must pass through unchanged: zero tolerance on every
// sample.
TEST (RenderRoundTripBypass, FloatOutputIsTheInputSampleForSample)
{
    // A plain test, not a fixture, so it makes its own folder.
    TemporaryFolder temp;
    const auto rate = 48000.0;
    // A depth of 32 here gives a float WAV, matching the float output required below.
    ASSERT_TRUE (writeAudio (temp.file ("in.wav"), { noiseThenDetunedTone (rate) }, rate, 32));

    // A block of 100 does not divide the 72000-sample length, so the last block is partial.
    const auto run = runRenderer ({ "--bypass", "--float", "--block", "100", temp.path ("in.wav"), temp.path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto input = readAudio (temp.file ("in.wav"));
    const auto output = readAudio (temp.file ("out.wav"));
    // Both reads must succeed before the channels are indexed.
    ASSERT_TRUE (input && output);
    EXPECT_TRUE (output->usesFloat);
    EXPECT_EQ (output->bitsPerSample, 32);
    EXPECT_EQ (countDifferences (input->channels[0], output->channels[0], 0.0f), 0u);
}

//==============================================================================
/** What goes in (format, depth, channels, rate) and what must come out with the bypass on. */
struct FormatCase
{
    // Test name shown by PrintTo and, with spaces removed, used by the name generator.
    const char* name;
    // File name of the input; its extension selects the format writeAudio uses.
    const char* inputName;
    // Bit depth handed to writeAudio; 32 there means a float WAV, which is why the integer 32-bit
    // case needs the separate writer.
    int inputBits;        // 0: a hand-written 32-bit integer WAV
    int inputChannels;
    double sampleRate;
    // Options placed before --bypass and the two paths, such as --float or --channel.
    std::vector<const char*> extraArguments;
    // Output name; its extension must be of the same family as the input, or the renderer refuses
    // it.
    const char* outputName;
    // The format name readAudio reports for the output, compared as a string.
    const char* expectedFormat;
    int expectedBits;
    // Each output sample may differ from the expected one by at most this much: zero when the
    // samples must survive exactly, one 24-bit step when a 32-bit input is stored as 24 bits.
    float tolerance;      // against the expected mono signal
    // Index into the input's channels that the output must equal; -1 asks for the mean of all
    // channels.
    int expectedSource;   // -1 the mean of the channels, else that channel
    // Whether the renderer must print "mixed to mono", which it does only when it averages
    // channels.
    bool expectMixNote;
};

// Prints only the case name, since the argument vector and floats would clutter failure messages.
void PrintTo (const FormatCase& c, std::ostream* out) { *out << c.name; }

class RenderFormats : public ::testing::TestWithParam<FormatCase>
{
protected:
    TemporaryFolder temp;
};

// With the bypass on, the renderer must keep each format's family, write the expected depth and
// rate, produce one channel, and carry every sample within the case's tolerance.
TEST_P (RenderFormats, ReadsWritesTheSameFamilyAndKeepsEverySample)
{
    const auto& c = GetParam();
    // Channel 0 is a 330 Hz tone; in the stereo cases channel 1 is a 510 Hz tone at another level,
    // so the mean and channel 1 both differ from channel 0 and a wrong choice of channel shows.
    Channels channels { fadedSine (330.0, c.sampleRate, 0.4, 0.4) };

    if (c.inputChannels > 1)
        channels.push_back (fadedSine (510.0, c.sampleRate, 0.4, 0.3));

    // A depth of 0 selects the hand-written integer WAV, since writeAudio would make a float file
    // at 32 bits.
    if (c.inputBits == 0)
        ASSERT_TRUE (writeWavInt32 (temp.file (c.inputName), channels[0], c.sampleRate));
    else
        ASSERT_TRUE (writeAudio (temp.file (c.inputName), channels, c.sampleRate, c.inputBits));

    // The reference is the input as read back, so the expectation already holds the input's own
    // quantisation and only the renderer's changes are measured.
    const auto input = readAudio (temp.file (c.inputName));
    ASSERT_TRUE (input);

    // The extra arguments go first, then --bypass and the two paths, matching the order a user
    // would type.
    juce::StringArray arguments (c.extraArguments.data(), (int) c.extraArguments.size());
    arguments.addArray ({ "--bypass", temp.path (c.inputName), temp.path (c.outputName) });
    const auto run = runRenderer (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Compared both ways: the note must appear when channels are mixed and must not appear
    // otherwise.
    EXPECT_EQ (run.output.contains ("mixed to mono"), c.expectMixNote) << run.output;

    const auto output = readAudio (temp.file (c.outputName));
    ASSERT_TRUE (output);
    EXPECT_EQ (output->formatName, juce::String (c.expectedFormat));
    EXPECT_EQ (output->bitsPerSample, c.expectedBits);
    EXPECT_EQ (output->sampleRate, c.sampleRate);
    // Every case, stereo included, must come out as one channel.
    ASSERT_EQ (output->channels.size(), 1u);

    // Sized from the input's length, so an output of another length also fails in
    // countDifferences.
    std::vector<float> expected (input->length());

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        // A chosen channel is copied as it is; the two stereo cases use this path with channel
        // index 1 for --channel 2.
        if (c.expectedSource >= 0)
        {
            expected[i] = input->channels[(std::size_t) c.expectedSource][i];
        }
        else
        {
            // The mean is summed in double and divided by the channel count; for stereo, samples
            // 0.2 and 0.1 give 0.15, rounded to float once at the end.
            double sum = 0.0;

            for (const auto& channel : input->channels)
                sum += channel[i];

            expected[i] = (float) (sum / (double) input->channels.size());
        }
    }

    // Every difference beyond the tolerance is counted, and any count above zero fails.
    EXPECT_EQ (countDifferences (expected, output->channels[0], c.tolerance), 0u);
}

// Eight cases covering AIFF, FLAC and WAV, integer and float, 16 to 32 bits, rates from 8000 to
// 384000 Hz, and stereo mixed or picked by channel. The float-to-24 and int32-to-24 cases allow
// one 24-bit step; stereo mixing allows 1e-7 for rounding in the mean. Spaces are removed from the
// names because test names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderFormats,
    ::testing::Values (
        FormatCase { "Aiff16To24", "in.aiff", 16, 1, 44100.0, {}, "out.aiff", "AIFF file", 24, 0.0f, 0, false },
        FormatCase { "Flac24At96k", "in.flac", 24, 1, 96000.0, {}, "out.flac", "FLAC file", 24, 0.0f, 0, false },
        FormatCase { "WavInt32To24", "in.wav", 0, 1, 48000.0, {}, "out.wav", "WAV file", 24, lsb24, 0, false },
        FormatCase { "WavFloatTo24", "in.wav", 32, 1, 48000.0, {}, "out.wav", "WAV file", 24, lsb24, 0, false },
        FormatCase { "Lowest rate", "in.wav", 16, 1, 8000.0, {}, "out.wav", "WAV file", 24, 0.0f, 0, false },
        FormatCase { "Highest rate", "in.wav", 24, 1, 384000.0, { "--float" }, "out.wav", "WAV file", 32, 0.0f, 0, false },
        FormatCase { "StereoMixedToMono", "in.wav", 24, 2, 48000.0, { "--float" }, "out.wav", "WAV file", 32, 1.0e-7f, -1, true },
        FormatCase { "StereoSecondChannel", "in.wav", 24, 2, 48000.0, { "--float", "--channel", "2" }, "out.wav", "WAV file", 32, 0.0f, 1, false }),
    [] (const auto& testCase) { return juce::String (testCase.param.name).removeCharacters (" ").toStdString(); });

//==============================================================================
/** A bad command line or a bad file: the message, the exit code, and a
    folder left exactly as it was (no output, no temporary file, nothing overwritten). */
struct BadInputCase
{
    // Shown in failure messages and used as the test name.
    const char* name;
    // Runs before the folder snapshot, so whatever it creates counts as the state the renderer
    // must leave as it found it.
    std::function<juce::StringArray (const TemporaryFolder&)> prepare; // makes the files, returns the arguments
    // In these cases 1 marks a file that cannot be read or written and 2 a command line that is
    // wrong before any file is touched.
    int expectedExitCode;
    // A piece of text the renderer's output must contain, not the whole message.
    const char* expectedMessage;
};

// Builds the two positional arguments, input and output, as full paths inside the folder; the
// output defaults to out.wav.
juce::StringArray renderTo (const TemporaryFolder& t, const char* input, const char* output = "out.wav")
{
    // Only the paths are returned, so callers append options after them.
    return { t.path (input), t.path (output) };
}

// Writes a 0.2 s 440 Hz tone at 24 bits, copying the same signal into each requested channel;
// returns whether the write succeeded.
bool writeTone (const TemporaryFolder& t, const char* name, double rate, int channels = 1)
{
    // Channels (n, signal) makes n identical copies of the one generated tone.
    return writeAudio (t.file (name), Channels ((std::size_t) channels, fadedSine (440.0, rate, 0.2, 0.5)), rate, 24);
}

/** A small Standard MIDI File: one track holding C4 for a quarter note. */
bool writeNotes (const TemporaryFolder& t, const char* name)
{
    const unsigned char bytes[] { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                  'M', 'T', 'r', 'k', 0, 0, 0, 13, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00 };
    // Writes the bytes exactly as given and returns whether the write succeeded.
    return t.file (name).replaceWithData (bytes, sizeof (bytes));
}

// Prints only the case name, as the lambda in the case cannot be printed.
void PrintTo (const BadInputCase& c, std::ostream* out) { *out << c.name; }

// Fixture supplying a fresh folder per case.
class RenderBadInput : public ::testing::TestWithParam<BadInputCase>
{
protected:
    TemporaryFolder temp;
};

// Each bad case must be refused with the expected exit code and message, and must leave the folder
// exactly as prepare left it.
TEST_P (RenderBadInput, IsRefusedWithAMessageAndLosesNothing)
{
    const auto& c = GetParam();
    // prepare creates the case's files and returns the arguments.
    const auto arguments = c.prepare (temp);
    // The snapshot is taken after prepare, so pre-existing outputs such as "keep me" files are
    // part of what must survive.
    const auto before = temp.snapshot();

    const auto run = runRenderer (arguments);

    EXPECT_EQ (run.exitCode, c.expectedExitCode) << run.output;
    // On failure both the expected text and the full output are shown.
    EXPECT_TRUE (run.output.contains (c.expectedMessage)) << "expected \"" << c.expectedMessage << "\" in:\n" << run.output;
    // Snapshots compare every file and folder with its content, so an overwritten file or a
    // leftover temporary file both fail this check.
    EXPECT_TRUE (temp.snapshot() == before) << "the folder changed";
}

// Cases run from file problems (exit 1) to command-line problems (exit 2); several of the latter
// never create their input, showing the arguments are checked before any file is opened.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderBadInput,
    ::testing::Values (
        BadInputCase { "MissingInput", [] (const auto& folder) { return renderTo (folder, "missing.wav"); }, 1, "missing.wav: does not exist" },
        BadInputCase { "InputIsAFolder", [] (const auto& folder) { folder.file ("folder.wav").createDirectory(); return renderTo (folder, "folder.wav"); },
                       1, "is a folder" },
        BadInputCase { "NotAudio", [] (const auto& folder) { folder.file ("text.wav").replaceWithText ("not a sound"); return renderTo (folder, "text.wav"); },
                       1, "is not a WAV, AIFF or FLAC file" },
        BadInputCase { "EmptyFile", [] (const auto& folder) { folder.file ("empty.wav").create(); return renderTo (folder, "empty.wav"); }, 1, "is empty" },
        BadInputCase { "TruncatedFile", [] (const auto& folder) { writeTone (folder, "cut.wav", 48000.0);
                                                                  // Loads the whole file just written so its first
                                                                  // half can be written back.
                                                                  juce::MemoryBlock content;
                                                                  folder.file ("cut.wav").loadFileAsData (content);
                                                                  // Keeping half the bytes leaves a valid header whose
                                                                  // declared data length is longer than the file.
                                                                  folder.file ("cut.wav").replaceWithData (content.getData(), content.getSize() / 2);
                                                                  return renderTo (folder, "cut.wav"); },
                       1, "is truncated" },
        // Short by fewer bytes than its header: the size alone would pass it.
        BadInputCase { "TruncatedByLessThanItsHeader", [] (const auto& folder) { writeTone (folder, "cut.aiff", 48000.0);
                                                                                 // An AIFF is used here, with an AIFF output, to keep
                                                                                 // the output in the same family as the input.
                                                                                 juce::MemoryBlock content;
                                                                                 folder.file ("cut.aiff").loadFileAsData (content);
                                                                                 folder.file ("cut.aiff").replaceWithData (content.getData(), content.getSize() - 20);
                                                                                 return renderTo (folder, "cut.aiff", "out.aiff"); },
                       1, "is truncated" },
        BadInputCase { "RateTooLow", [] (const auto& folder) { writeTone (folder, "low.wav", 4000.0); return renderTo (folder, "low.wav"); },
                       1, "sample rate of 4000 Hz" },
        BadInputCase { "RateTooHigh", [] (const auto& folder) { writeTone (folder, "high.wav", 768000.0); return renderTo (folder, "high.wav"); },
                       1, "sample rate of 768000 Hz" },
        BadInputCase { "ChannelMissing", [] (const auto& folder) { writeTone (folder, "stereo.wav", 48000.0, 2); return juce::StringArray { "--channel", "3", folder.path ("stereo.wav"), folder.path ("out.wav") }; },
                       1, "it has 2" },
        BadInputCase { "OutputOfAnotherFamily", [] (const auto& folder) { writeTone (folder, "in.wav", 48000.0); return renderTo (folder, "in.wav", "out.flac"); },
                       1, "name " },
        BadInputCase { "ExistingOutputSurvivesAFailure", [] (const auto& folder) { folder.file ("out.wav").replaceWithText ("keep me"); folder.file ("bad.wav").replaceWithText ("junk"); return renderTo (folder, "bad.wav"); },
                       1, "is not a WAV" },
        // Root writes through permissions, but not through a file posing as a folder.
        BadInputCase { "ReportCannotBeWrittenSoNothingIs", [] (const auto& folder) { writeTone (folder, "in.wav", 48000.0);
                                                                                     // Existing output files that a failure must leave
                                                                                     // untouched.
                                                                                     folder.file ("out.wav").replaceWithText ("keep me");
                                                                                     folder.file ("plot.png").replaceWithText ("keep me too");
                                                                                     // A regular file named "file": a path below it
                                                                                     // cannot be created even with full permissions, so
                                                                                     // the report's write must fail.
                                                                                     folder.file ("file").replaceWithText ("not a folder");
                                                                                     auto a = renderTo (folder, "in.wav");
                                                                                     // The plot and MIDI outputs are requested too; the
                                                                                     // expected message names the report and the snapshot
                                                                                     // shows neither out.wav, plot.png nor notes.mid was
                                                                                     // written, so every output must be checked before
                                                                                     // any is written.
                                                                                     a.addArray ({ "--plot", folder.path ("plot.png"), "--midi", folder.path ("notes.mid"),
                                                                                                   "--report", folder.path ("file") + "/report.json" });
                                                                                     return a; },
                       1, "the report" },
        BadInputCase { "OutputIsTheInput", [] (const auto& folder) { writeTone (folder, "in.wav", 48000.0); return renderTo (folder, "in.wav", "in.wav"); },
                       2, "is the INPUT file itself" },
        BadInputCase { "OutputIsTheInputByAnotherPath", [] (const auto& folder) { writeTone (folder, "in.wav", 48000.0); folder.file ("sub").createDirectory();
                                                                              // sub/../in.wav names the same file through another
                                                                              // path, so the check must compare files, not
                                                                              // strings.
                                                                              return juce::StringArray { folder.path ("in.wav"), folder.path ("sub") + "/../in.wav" }; },
                       2, "is the INPUT file itself" },
        BadInputCase { "OutputIsALinkToTheInput", [] (const auto& folder) { writeTone (folder, "in.wav", 48000.0); folder.file ("in.wav").createSymbolicLink (folder.file ("link.wav"), false);
                                                                        // Creates link.wav as a symbolic link to in.wav
                                                                        // without overwriting anything, so writing to the
                                                                        // link would overwrite the input.
                                                                        return renderTo (folder, "in.wav", "link.wav"); },
                       2, "is the INPUT file itself" },
        BadInputCase { "PlotOverTheInput", [] (const auto& folder) { writeTone (folder, "in.wav", 48000.0); auto a = renderTo (folder, "in.wav"); a.addArray ({ "--plot", folder.path ("in.wav") }); return a; },
                       2, "is the INPUT file" },
        BadInputCase { "MidiOverTheNotesFile", [] (const auto& folder) { writeTone (folder, "in.wav", 48000.0); writeNotes (folder, "take.mid");
                                                                     // The same file is given as both the --notes input
                                                                     // and the --midi output.
                                                                     auto a = renderTo (folder, "in.wav");
                                                                     a.addArray ({ "--notes", folder.path ("take.mid"), "--midi", folder.path ("take.mid") });
                                                                     return a; },
                       2, "take.mid is the same file as the --notes file" },
        BadInputCase { "ReportOverTheNotesFile", [] (const auto& folder) { writeTone (folder, "in.wav", 48000.0); writeNotes (folder, "take.mid");
                                                                       // The sub folder exists so that sub/../take.mid
                                                                       // resolves to the notes file.
                                                                       folder.file ("sub").createDirectory();
                                                                       auto a = renderTo (folder, "in.wav");
                                                                       // The report comes before --notes on the command
                                                                       // line, so the check does not depend on option
                                                                       // order.
                                                                       a.addArray ({ "--report", folder.path ("sub") + "/../take.mid", "--notes", folder.path ("take.mid") });
                                                                       return a; },
                       2, "is the same file as the --notes file" },
        // A usage error comes before any file is read, the notes file too.
        BadInputCase { "UsageErrorBeforeABadNotesFile", [] (const auto& folder) { writeTone (folder, "in.wav", 48000.0); folder.file ("bad.mid").replaceWithText ("not MIDI");
                                                                              // The output is the input itself, a usage error,
                                                                              // while bad.mid holds text rather than MIDI; the
                                                                              // expected message is the usage one, so the notes
                                                                              // file must not have been read first.
                                                                              auto a = renderTo (folder, "in.wav", "in.wav");
                                                                              a.addArray ({ "--notes", folder.path ("bad.mid") });
                                                                              return a; },
                       2, "is the INPUT file itself" },
        BadInputCase { "FloatIntoAiff", [] (const auto& folder) { writeTone (folder, "in.aiff", 48000.0); auto a = renderTo (folder, "in.aiff", "out.aiff"); a.add ("--float"); return a; },
                       2, "--float needs a WAV output" },
        BadInputCase { "UnknownChoiceListsTheValidOnes", [] (const auto& folder) { auto a = renderTo (folder, "in.wav"); a.addArray ({ "--scale", "dorian" }); return a; },
                       2, "\"Chromatic\", \"Major\", \"Natural minor\", \"Major pentatonic\", \"Minor pentatonic\"" },
        BadInputCase { "AmbiguousShortForm", [] (const auto& folder) { auto a = renderTo (folder, "in.wav"); a.addArray ({ "--scale", "maj" }); return a; },
                       2, "ambiguous" },
        BadInputCase { "ValueOutOfRange", [] (const auto& folder) { auto a = renderTo (folder, "in.wav"); a.addArray ({ "--speed", "500" }); return a; },
                       2, "0.0 to 200.0 ms" },
        BadInputCase { "MissingOutput", [] (const auto& folder) { writeTone (folder, "in.wav", 48000.0); return juce::StringArray { folder.path ("in.wav") }; },
                       2, "missing OUTPUT" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A misspelt option must be named and followed by the list of valid options; no files exist, so
// the refusal comes from the arguments alone.
TEST (RenderBadInputOptions, UnknownOptionListsTheValidOnes)
{
    // "--sped" is one letter away from "--speed".
    const auto run = runRenderer ({ "--sped", "3", "in.wav", "out.wav" });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("unknown option \"--sped\"")) << run.output;

    // Each listed option must appear somewhere in the output; the loop checks them one at a time
    // so the failure names the missing one.
    for (const auto* option : { "--speed", "--amount", "--natural", "--reference", "--output", "--key", "--scale", "--range", "--bypass" })
        EXPECT_TRUE (run.output.contains (option)) << option;
}

//==============================================================================
TEST (RenderBatch, OneBadFileDoesNotStopTheOthersButSetsTheExitCode)
{
    // A batch of three inputs in two formats, one of them text.
    TemporaryFolder temp;
    // 0.3 s at 44100 Hz is 13230 samples, checked on the output below.
    ASSERT_TRUE (writeAudio (temp.file ("first.wav"), { fadedSine (300.0, 44100.0, 0.3, 0.5) }, 44100.0, 16));
    // Text with a .wav name, so the renderer must look at the content rather than the extension.
    temp.file ("broken.wav").replaceWithText ("not audio");
    // 0.5 s at 48000 Hz is 24000 samples.
    ASSERT_TRUE (writeAudio (temp.file ("second.aiff"), { fadedSine (300.0, 48000.0, 0.5, 0.5) }, 48000.0, 24));

    // With --out-dir each output takes its input's file name inside the out folder.
    const auto run = runRenderer ({ "--out-dir", temp.path ("out"), temp.path ("first.wav"), temp.path ("broken.wav"), temp.path ("second.aiff") });

    // The batch continues after the bad file but the exit code reports that one failed.
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("broken.wav: is not a WAV")) << run.output;
    EXPECT_TRUE (run.output.contains ("2 of 3 files rendered")) << run.output;
    // A failed file leaves no output behind.
    EXPECT_FALSE (temp.file ("out/broken.wav").exists());

    const auto first = readAudio (temp.file ("out/first.wav"));
    const auto second = readAudio (temp.file ("out/second.aiff"));
    ASSERT_TRUE (first && second);
    // Each rendered file keeps its own input's length and format: the WAV 13230 samples, the AIFF
    // 24000 and its AIFF format.
    EXPECT_EQ (first->length(), (std::size_t) 13230);
    EXPECT_EQ (second->length(), (std::size_t) 24000);
    EXPECT_EQ (second->formatName, "AIFF file");
}

// When every input renders, the batch exits with 0.
TEST (RenderBatch, AllGoodFilesExitWithZero)
{
    TemporaryFolder temp;
    ASSERT_TRUE (writeAudio (temp.file ("a.wav"), { fadedSine (300.0, 48000.0, 0.2, 0.5) }, 48000.0, 24));
    ASSERT_TRUE (writeAudio (temp.file ("b.wav"), { fadedSine (300.0, 48000.0, 0.2, 0.5) }, 48000.0, 24));

    // --quiet is given so the run also checks that quiet output still renders both files.
    const auto run = runRenderer ({ "--quiet", "--out-dir", temp.path ("out"), temp.path ("a.wav"), temp.path ("b.wav") });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    // existsAsFile also rejects a folder of that name.
    EXPECT_TRUE (temp.file ("out/a.wav").existsAsFile());
    EXPECT_TRUE (temp.file ("out/b.wav").existsAsFile());
}

//==============================================================================
/** A batch or demo whose folder or outputs cannot be what the user asked for:
    refused with its message and the exit code, before anything is written. */
struct BatchGuardCase
{
    // Shown in failure messages and used as the test name.
    const char* name;
    // Runs before the snapshot, as in BadInputCase.
    std::function<juce::StringArray (const TemporaryFolder&)> prepare; // makes the files, returns the arguments
    // 2 when the request itself is wrong, 1 when a folder cannot be created.
    int expectedExitCode;
    const char* expectedMessage;
};

void PrintTo (const BatchGuardCase& c, std::ostream* out) { *out << c.name; }

/** Two good takes, so that a guard that lets the batch through shows as written files. */
juce::StringArray twoTakes (const TemporaryFolder& t, const juce::String& outDir)
{
    writeTone (t, "a.wav", 48000.0);
    writeTone (t, "b.wav", 48000.0);
    // --out-dir and its folder come before the inputs.
    return { "--out-dir", outDir, t.path ("a.wav"), t.path ("b.wav") };
}

class RenderBatchGuard : public ::testing::TestWithParam<BatchGuardCase>
{
protected:
    TemporaryFolder temp;
};

// Every guard must refuse before the first output is written, which the unchanged snapshot shows.
TEST_P (RenderBatchGuard, IsRefusedBeforeAnythingIsWritten)
{
    const auto& c = GetParam();
    const auto arguments = c.prepare (temp);
    // Taken after prepare, so the inputs twoTakes wrote are part of the expected state.
    const auto before = temp.snapshot(); // every file and folder with its content

    const auto run = runRenderer (arguments);

    EXPECT_EQ (run.exitCode, c.expectedExitCode) << run.output;
    EXPECT_TRUE (run.output.contains (c.expectedMessage)) << "expected \"" << c.expectedMessage << "\" in:\n" << run.output;
    EXPECT_TRUE (temp.snapshot() == before) << "the folder changed:\n" << run.output;
}

// Guards on the output folder and on each planned output path, for batches and for --demo.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderBatchGuard,
    ::testing::Values (
        BatchGuardCase { "OutDirIsAFile", [] (const auto& folder) { folder.file ("out").replaceWithText ("a file");
                                                                    // "out" exists as a file, so it cannot be used as
                                                                    // the output folder.
                                                                    return twoTakes (folder, folder.path ("out")); },
                         2, "is a file, not a folder" },
        // Root creates folders through permissions, but not inside a file.
        BatchGuardCase { "OutDirCannotBeCreated", [] (const auto& folder) { folder.file ("file").replaceWithText ("not a folder");
                                                                            // The folder would have to be created inside a
                                                                            // regular file, which fails even for root.
                                                                            return twoTakes (folder, folder.path ("file") + "/out"); },
                         1, "cannot create the folder" },
        BatchGuardCase { "OutputWouldOverwriteItsInput", [] (const auto& folder) { return twoTakes (folder, folder.folder().getFullPathName()); },
                         2, "a.wav: its output would overwrite the input itself" },
        BatchGuardCase { "OutputWouldOverwriteItsInputByAnotherPath", [] (const auto& folder) { folder.file ("sub").createDirectory();
                                                                                                // sub/.. is the same folder by another spelling, so
                                                                                                // the guard must resolve paths.
                                                                                                return twoTakes (folder, folder.path ("sub") + "/.."); },
                         2, "its output would overwrite the input itself" },
        BatchGuardCase { "OutputWouldOverwriteALaterInput", [] (const auto& folder) { folder.file ("out").createDirectory();
                                                                                      // out/b.wav exists and is added as a third input;
                                                                                      // the second input's output is out/b.wav, so
                                                                                      // rendering in order would destroy an input before
                                                                                      // it is read.
                                                                                      writeTone (folder, "out/b.wav", 48000.0);
                                                                                      auto a = twoTakes (folder, folder.path ("out"));
                                                                                      a.add (folder.path ("out/b.wav"));
                                                                                      return a; },
                         2, "its output would overwrite" },
        BatchGuardCase { "TwoInputsWithTheSameName", [] (const auto& folder) { folder.file ("x").createDirectory();
                                                                               // Two folders, each with a take.wav, so both outputs
                                                                               // would be out/take.wav.
                                                                               folder.file ("y").createDirectory();
                                                                               writeTone (folder, "x/take.wav", 48000.0);
                                                                               // The two takes differ in rate, so overwriting one
                                                                               // with the other would lose data.
                                                                               writeTone (folder, "y/take.wav", 44100.0);
                                                                               return juce::StringArray { "--out-dir", folder.path ("out"), folder.path ("x/take.wav"),
                                                                                                          folder.path ("y/take.wav") }; },
                         2, "has the same name as an earlier input" },
        BatchGuardCase { "OutputIsAFolder", [] (const auto& folder) { folder.file ("out/b.wav").createDirectory();
                                                                      return twoTakes (folder, folder.path ("out")); },
                         2, "is a folder" },
        BatchGuardCase { "UsageErrorBeforeABadNotesFile", [] (const auto& folder) { folder.file ("bad.mid").replaceWithText ("not MIDI");
                                                                                    // An overwrite error together with an unreadable
                                                                                    // notes file: the guard's message must come first,
                                                                                    // so the notes file is not read before the batch is
                                                                                    // checked.
                                                                                    auto a = twoTakes (folder, folder.folder().getFullPathName());
                                                                                    a.addArray ({ "--notes", folder.path ("bad.mid") });
                                                                                    return a; },
                         2, "a.wav: its output would overwrite the input itself" },
        BatchGuardCase { "DemoFolderIsAFile", [] (const auto& folder) { folder.file ("demo").replaceWithText ("a file");
                                                                        // --demo takes a folder; here that name is a regular
                                                                        // file.
                                                                        return juce::StringArray { "--demo", folder.path ("demo") }; },
                         2, "is a file, not a folder" },
        BatchGuardCase { "DemoFolderCannotBeCreated", [] (const auto& folder) { folder.file ("file").replaceWithText ("not a folder");
                                                                                // The demo folder would have to be inside a regular
                                                                                // file, so its creation fails with exit code 1.
                                                                                return juce::StringArray { "--demo", folder.path ("file") + "/demo" }; },
                         1, "cannot create the folder" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
std::optional<double> summaryValue (const juce::var& report, const char* side, const char* field)
{
    // juce::var returns a void value for a missing key, so the chained lookup does not throw when
    // "summary" or the side is absent; it just yields a non-numeric value.
    const auto value = report["summary"][side][field];
    // Accepts integer or floating JSON numbers and returns nullopt for anything else, including a
    // missing field.
    return value.isDouble() || value.isInt() ? std::optional<double> ((double) value) : std::nullopt;
}

// The demo must write its four files, print their paths, correct its recording so the median
// deviation falls, draw a 1600 by 900 picture, and produce identical audio on every run.
TEST (RenderDemo, WritesFourFilesTheSameEveryTimeWithTheOutputCloserToTheNotes)
{
    TemporaryFolder temp;
    const auto run = runRenderer ({ "--demo", temp.path ("demo") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Each file must exist and its full path must appear in the output.
    for (const auto* name : { "input.wav", "corrected.wav", "pitch.png", "report.json" })
    {
        EXPECT_TRUE (temp.file ("demo").getChildFile (name).existsAsFile()) << name;
        EXPECT_TRUE (run.output.contains (temp.file ("demo").getChildFile (name).getFullPathName())) << name;
    }

    const auto input = readAudio (temp.file ("demo/input.wav"));
    const auto corrected = readAudio (temp.file ("demo/corrected.wav"));
    ASSERT_TRUE (input && corrected);
    // The corrected file has the same length as the demo's input.
    EXPECT_EQ (corrected->length(), input->length());
    // The demo input is longer than 144000 samples, three seconds at 48 kHz.
    EXPECT_GT (input->length(), (std::size_t) (3 * 48000));

    const auto report = juce::JSON::parse (temp.file ("demo/report.json"));
    const auto before = summaryValue (report, "before", "medianCents");
    const auto after = summaryValue (report, "after", "medianCents");
    // On failure the first 2000 characters of the report are printed to show what it held.
    ASSERT_TRUE (before && after) << temp.file ("demo/report.json").loadFileAsString().substring (0, 2000);

    // The singer misses by 20 to 45 cents; the correction must leave a fraction of that.
    EXPECT_GT (*before, 20.0);
    // With a median miss of 30 cents before, the corrected median must be under 12 cents.
    EXPECT_LT (*after, 0.4 * *before);

    const auto image = juce::ImageFileFormat::loadFrom (temp.file ("demo/pitch.png"));
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 900);

    // The demo is the same on every run, sample for sample.
    ASSERT_EQ (runRenderer ({ "--quiet", "--demo", temp.path ("again") }).exitCode, 0);

    // Only the two audio files are compared byte for byte.
    for (const auto* name : { "input.wav", "corrected.wav" })
    {
        juce::MemoryBlock first, second;
        ASSERT_TRUE (temp.file ("demo").getChildFile (name).loadFileAsData (first));
        ASSERT_TRUE (temp.file ("again").getChildFile (name).loadFileAsData (second));
        EXPECT_TRUE (first == second) << name;
    }
}

//==============================================================================
/** Pixels within a small distance of a colour: the curves are antialiased. */
int countPixelsNear (const juce::Image& image, juce::Colour colour)
{
    // Counts pixels whose red, green and blue each lie within 11 of the colour's; alpha is
    // ignored.
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            // The strict less-than means a red of target + 11 counts and target + 12 does not.
            if (std::abs (p.getRed() - colour.getRed()) < 12 && std::abs (p.getGreen() - colour.getGreen()) < 12
                && std::abs (p.getBlue() - colour.getBlue()) < 12)
                ++count;
        }
    }

    return count;
}

// The plot must show both curves and the report must hold one frame per hop with the detected and
// target pitch, and summaries showing the detuning before and its removal after.
TEST (RenderPlot, PictureAndReportDescribeTheCorrection)
{
    TemporaryFolder temp;
    const auto rate = 48000.0;
    // The same noise-then-tone input as the round trip, at 48 kHz.
    ASSERT_TRUE (writeAudio (temp.file ("in.wav"), { noiseThenDetunedTone (rate) }, rate, 24));

    const auto run = runRenderer ({ "--speed", "0", "--natural", "0", "--plot", temp.path ("pitch.png"), "--report", temp.path ("report.json"),
                                    temp.path ("in.wav"), temp.path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (temp.file ("pitch.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 900);
    // At least 500 pixels near each of the two curve colours must appear.
    EXPECT_GT (countPixelsNear (image, juce::Colour (0xFFD9822B)), 500) << "no input curve";
    EXPECT_GT (countPixelsNear (image, juce::Colour (0xFF1F7A7A)), 500) << "no output curve";

    const auto report = juce::JSON::parse (temp.file ("report.json"));
    // getArray gives null when "frames" is missing or is not an array, which the next assertion
    // catches.
    const auto* frames = report["frames"].getArray();
    ASSERT_NE (frames, nullptr);

    // One frame per 128 decimated samples (512 input samples at 48 kHz) once the first 4096 have arrived.
    EXPECT_EQ (frames->size(), (int) ((1.5 * rate - 4096) / 512) + 1);

    int voicedAtA3 = 0;

    // A frame counts when it is voiced, targets note 57 (A3 in MIDI numbering) and detected a
    // pitch within 0.5 Hz of 225.
    for (const auto& frame : *frames)
        if ((bool) frame["voiced"] && (double) frame["targetNote"] == 57.0 && std::abs ((double) frame["detectedHz"] - detunedHz) < 0.5)
            ++voicedAtA3;

    // More than 100 of the 133 frames; the tone fills 1.2 of the 1.5 s.
    EXPECT_GT (voicedAtA3, 100);

    // The defaults are chosen to fail: 0.0 is far from 38.9 cents, and 100.0 is above the 3-cent
    // limit, so a missing summary cannot pass.
    EXPECT_NEAR (summaryValue (report, "before", "medianCents").value_or (0.0), detuneCents, 0.5);
    EXPECT_LT (summaryValue (report, "after", "medianCents").value_or (100.0), 3.0);
    // No --scale was given, so the report shows the scale the renderer used without one.
    EXPECT_EQ (report["settings"]["scale"].toString(), "Chromatic");
}

// Names with control characters, quotes, backslashes and letters beyond
// ASCII reach the report as they are, in JSON a strict parser reads.
TEST (RenderPlot, ReportIsStrictJsonWhateverCharactersTheFileNamesHold)
{
    // The names are built as raw bytes so the same bytes can be checked on disk and in the report.
    TemporaryFolder temp;
    const std::string rawInput = "take\x01\t\"one\"\\ \x1b[31m caf\xc3\xa9.wav";
    const std::string rawOutput = "tuned\x7f\n\xe9\x9f\xb3.wav";
    // juce::String needs the names decoded from UTF-8 to build the paths it passes to writeAudio
    // and runRenderer.
    const auto inputName = juce::String::fromUTF8 (rawInput.c_str());
    const auto outputName = juce::String::fromUTF8 (rawOutput.c_str());
    ASSERT_TRUE (writeAudio (temp.file (inputName), { fadedSine (225.0, 48000.0, 0.5, 0.5) }, 48000.0, 24));
    // Checked with the standard library on the raw bytes, proving the file on disk carries exactly
    // those bytes.
    ASSERT_TRUE (std::filesystem::is_regular_file (temp.folder().getFullPathName().toStdString() + "/" + rawInput));

    const auto run = runRenderer ({ "--quiet", "--report", temp.path ("report.json"), temp.path (inputName), temp.path (outputName) });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The output must likewise exist under its exact raw name.
    ASSERT_TRUE (std::filesystem::is_regular_file (temp.folder().getFullPathName().toStdString() + "/" + rawOutput));

    std::string error;
    // A strict parser rejects unescaped control characters and invalid escapes that a lenient one
    // might accept.
    const auto report = parseJsonStrictly (temp.file ("report.json"), error);
    ASSERT_TRUE (report) << error;
    // The report's input and output must equal the raw names byte for byte once parsed.
    EXPECT_EQ ((*report)["input"], rawInput);
    EXPECT_EQ ((*report)["output"], rawOutput);
    // The report still holds frames, so the odd names did not cut the rendering short.
    EXPECT_FALSE ((*report)["frames"].empty());
}
// A file name in an older 8-bit encoding is not UTF-8, which the framework's
// strings misread (and can overrun their buffers on): refused with a message
// naming the bytes, nothing written, and never a crash. Files of such names
// are made and listed through the standard library only.
TEST (RenderBadInputNames, NamesThatAreNotUtf8AreRefusedBeforeAnythingIsRead)
{
    // One file name whose bytes are not valid UTF-8, with a label for the trace and the text the
    // message must contain.
    struct Case
    {
        const char* label;
        std::string name;
        // Holds the same bytes as name, each one outside UTF-8 printed as a backslash-x escape.
        const char* shown; // how the message shows the bytes
    };

    // Five names, each invalid UTF-8 in its own way, as the labels say.
    const Case cases[] {
        { "a Latin-1 letter", "caf\xe9.wav", "caf\\xe9.wav" },
        { "a lone continuation byte", "take\x80 with a long name after it.wav", "take\\x80 with" },
        { "an over-long slash", "a\xc0\xaf" "b.wav", "a\\xc0\\xaf" "b.wav" },
        { "a surrogate", "a\xed\xa0\x80.wav", "a\\xed\\xa0\\x80.wav" },
        { "a byte no UTF-8 holds", "\xff\xfe.wav", "\\xff\\xfe.wav" },
    };

    TemporaryFolder temp;
    // A plain std::filesystem path, so the bad names below are joined to it as raw bytes and never
    // pass through juce::String.
    const std::filesystem::path folder = temp.folder().getFullPathName().toStdString() + "/raw";

    // Removed here, not by the framework's folder deletion, which would read the names.
    struct RemoveRaw
    {
        std::filesystem::path path;
        // Declared after temp, so it is destroyed first and the raw names are gone before the
        // framework deletes the temporary folder; an early return from a failed ASSERT also runs
        // it.
        ~RemoveRaw() { std::filesystem::remove_all (path); }
    } removeRaw { folder };

    std::filesystem::create_directory (folder);
    // good.wav has an ASCII name, so the framework's writer can make it.
    ASSERT_TRUE (writeAudio (temp.file ("raw/good.wav"), { fadedSine (225.0, 48000.0, 0.3, 0.5) }, 48000.0, 24));

    const auto listing = [&]
    {
        // Maps each entry's raw file name to its size, with 0 for anything that is not a regular
        // file.
        std::map<std::string, std::uintmax_t> files;

        for (const auto& entry : std::filesystem::directory_iterator (folder))
            files[entry.path().filename().string()] = entry.is_regular_file() ? entry.file_size() : 0;

        return files;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The bad name joined as bytes; good is the valid WAV used as the other file in each use.
        const auto named = (folder / c.name).string();
        const auto good = (folder / "good.wav").string();
        // The bad-named file is a copy of a valid WAV, so only its name can cause the refusal.
        std::filesystem::copy_file (good, named, std::filesystem::copy_options::overwrite_existing);
        // Taken after the copy, so the bad-named input is part of the state to preserve.
        const auto before = listing();

        // The same bad name is tried in each role: as the input, inside the output name, inside
        // the report name, and as a batch input whose output folder's name also holds the bytes.
        // Every use must be refused with exit code 2.
        const struct { const char* role; std::vector<std::string> arguments; } uses[] {
            { "INPUT", { named, (folder / "out.wav").string() } },
            { "OUTPUT", { good, (folder / ("tuned " + c.name)).string() } },
            { "--report", { "--report", (folder / (c.name + ".json")).string(), good, (folder / "out.wav").string() } },
            { "--out-dir", { "--out-dir", (folder / c.name).string() + "-dir", good, named } },
        };

        for (const auto& use : uses)
        {
            SCOPED_TRACE (use.role);
            // Arguments are passed as raw byte strings, as a shell would pass them.
            const auto run = runRendererWithBytes (use.arguments);
            EXPECT_EQ (run.exitCode, 2) << run.output;
            EXPECT_TRUE (run.output.contains ("is not valid UTF-8")) << run.output;
            // The message must show the offending bytes escaped, so the user can find the file.
            EXPECT_TRUE (run.output.contains (c.shown)) << run.output;
            // Nothing may be created or changed, not even the out.wav, report or folder named in
            // the arguments.
            EXPECT_TRUE (listing() == before) << "the folder changed";
        }

        // Removing the bad-named copy returns the folder to good.wav alone before the next case.
        std::filesystem::remove (named);
    }
}

} // namespace
} // namespace korvane::test
