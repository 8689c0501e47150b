// --key auto / --scale auto: melodies sung by the demo voice (detuned, with
// vibrato, glides and scoops) in known keys, through the same analysis pass
// the renderer runs, and the key and scale it finds.
#include <DemoVoice.h>
#include <KeyFinder.h>
#include <NoteSelection.h>
#include <tests/support/Signals.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvane::test
{
namespace
{
using analysis::DemoNote;
using analysis::KeyAndScale;
using analysis::KeyConstraints;
using analysis::KeyFinding;

constexpr int C = 0, D = 2, Eb = 3, E = 4, G = 7, A = 9;
constexpr int major = 1, naturalMinor = 2, majorPentatonic = 3, minorPentatonic = 4;

/** A melody on the notes of a scale, given as steps of the scale from its
    tonic (negative: below it), starting and ending on the tonic, which it
    holds longest; every note missed by 20 to 40 cents, phrases scooped into. */
std::vector<DemoNote> melodyIn (int tonic, int scaleIndex, const std::vector<int>& steps)
{
    std::vector<int> semitones;

    for (int i = 0; i < 12; ++i)
        if ((ScaleMasks::forIndex (scaleIndex) >> i) & 1u)
            semitones.push_back (i);

    const auto size = (int) semitones.size();
    const double detunes[] { +32.0, -27.0, +38.0, -24.0, +21.0, -36.0, +30.0, -22.0, +35.0, -33.0, +28.0 };
    const double lengths[] { 0.42, 0.38, 0.62, 0.85, 0.45, 0.36, 0.40, 0.55, 0.42, 0.36, 0.5 };
    std::vector<DemoNote> melody;

    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        const auto octave = steps[i] >= 0 ? steps[i] / size : -((-steps[i] + size - 1) / size);
        const auto degree = steps[i] - octave * size;
        const auto last = i + 1 == steps.size();
        const auto phraseEnd = i % 4 == 3;
        melody.push_back ({ 60 + tonic + 12 * octave + semitones[(std::size_t) degree], detunes[i % 11], last ? 1.3 : lengths[i % 11],
                            (int) (i % 5), phraseEnd ? 0.16 : 0.0, i == 0 || i % 4 == 0 });
    }

    return melody;
}

// Every degree of the scale sung, the tonic first, last and longest.
const std::vector<int> sevenNoteLine { 0, 1, 2, 4, 5, 4, 3, 2, 1, 3, 6, 4, 2, -1, 1, 0 };
const std::vector<int> fiveNoteLine { 0, 1, 2, 3, 4, 3, 2, 1, 2, 4, 3, 1, -1, 1, 0 };

std::vector<float> chromaticRun()
{
    std::vector<DemoNote> melody;

    for (int i = 0; i <= 24; ++i)
        melody.push_back ({ 60 + (i <= 12 ? i : 24 - i), i % 2 == 0 ? 25.0 : -25.0, 0.3, i % 5, 0.0, false });

    return analysis::synthesiseVoice (melody, 48000.0);
}

KeyFinding findKeyOf (const std::vector<float>& samples, double sampleRate, const KeyConstraints& given)
{
    analysis::KeyAnalysis analysis (sampleRate, EngineParams {}, (std::int64_t) samples.size());

    for (auto x : samples)
        analysis.addSample (x);

    return analysis.find (given);
}

struct KeyCase
{
    std::string name;
    std::function<std::vector<float> (double sampleRate)> take;
    double sampleRate;
    KeyConstraints given;
    KeyAndScale expected;
    KeyFinding::Basis expectedBasis;
};

void PrintTo (const KeyCase& c, std::ostream* out) { *out << c.name; }

std::function<std::vector<float> (double)> sung (int tonic, int scaleIndex, const std::vector<int>& steps)
{
    return [=] (double rate) { return analysis::synthesiseVoice (melodyIn (tonic, scaleIndex, steps), rate); };
}

const auto demo = [] (double rate) { return analysis::synthesiseDemoVoice (rate); };
const auto noiseOnly = [] (double rate) { return noise<float> (samplesIn (4.0, rate), 0.1, 3); };
const auto heldNote = [] (double rate) { return analysis::synthesiseVoice ({ { 64, -25.0, 3.0, 0, 0.0, false } }, rate); };

constexpr auto bestFit = KeyFinding::Basis::bestFit;

class RenderKey : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P (RenderKey, FindsTheKeyAndScaleTheTakeIsSungIn)
{
    const auto& c = GetParam();
    const auto finding = findKeyOf (c.take (c.sampleRate), c.sampleRate, c.given);
    RecordProperty ("confidencePercent", (int) std::lround (100.0 * finding.confidence));
    RecordProperty ("coveragePercent", (int) std::lround (100.0 * finding.coverage));

    EXPECT_EQ (finding.basis, c.expectedBasis);
    EXPECT_EQ (finding.choice.scaleIndex, c.expected.scaleIndex) << "coverage " << finding.coverage << ", confidence " << finding.confidence;

    if (c.expected.scaleIndex != 0)
    {
        EXPECT_EQ (finding.choice.keyIndex, c.expected.keyIndex);
        EXPECT_GE (finding.confidence, analysis::leastConfidenceForScale);
        ASSERT_TRUE (finding.runnerUp);
        EXPECT_NE (analysis::pitchClassSet (*finding.runnerUp), analysis::pitchClassSet (finding.choice));
        EXPECT_LE (finding.runnerUpCoverage, finding.coverage);
    }

    // The relative names the same notes: asked for only when both were free.
    EXPECT_EQ (finding.relative.has_value(), ! c.given.keyIndex && ! c.given.scaleIndex && c.expected.scaleIndex != 0);

    if (finding.relative)
    {
        EXPECT_EQ (analysis::pitchClassSet (*finding.relative), analysis::pitchClassSet (finding.choice));
    }
}

std::vector<KeyCase> keyCases()
{
    std::vector<KeyCase> cases;

    for (const auto rate : { 44100.0, 48000.0 })
    {
        const std::string at = rate == 44100.0 ? "At44k" : "At48k";

        auto add = [&] (const char* what, auto take, KeyConstraints given, KeyAndScale expected, KeyFinding::Basis basis)
        {
            cases.push_back ({ what + at, take, rate, given, expected, basis });
        };

        add ("CMajor", sung (C, major, sevenNoteLine), {}, { C, major }, bestFit);
        add ("ANaturalMinor", sung (A, naturalMinor, sevenNoteLine), {}, { A, naturalMinor }, bestFit);
        add ("EFlatMajor", sung (Eb, major, sevenNoteLine), {}, { Eb, major }, bestFit);
        add ("GMajorPentatonic", sung (G, majorPentatonic, fiveNoteLine), {}, { G, majorPentatonic }, bestFit);
        add ("DMinorPentatonic", sung (D, minorPentatonic, fiveNoteLine), {}, { D, minorPentatonic }, bestFit);
    }

    // The demo ends on C and never sings B or B flat: its tonic tells C major from F major.
    cases.push_back ({ "DemoAt48k", demo, 48000.0, {}, { C, major }, bestFit });
    cases.push_back ({ "ChromaticRun", [] (double) { return chromaticRun(); }, 48000.0, {}, { C, 0 }, KeyFinding::Basis::noClearFit });
    cases.push_back ({ "SingleHeldNote", heldNote, 48000.0, {}, { C, 0 }, KeyFinding::Basis::noClearFit });
    cases.push_back ({ "Noise", noiseOnly, 48000.0, {}, { C, 0 }, KeyFinding::Basis::tooLittleSung });

    // What is given stays: the scale of an A minor take given as Major is C major;
    // a key given for a D minor pentatonic take leaves the scale to be found.
    cases.push_back ({ "ScaleGiven", sung (A, naturalMinor, sevenNoteLine), 48000.0, { std::nullopt, major }, { C, major }, bestFit });
    cases.push_back ({ "KeyGiven", sung (D, minorPentatonic, fiveNoteLine), 44100.0, { D, std::nullopt }, { D, minorPentatonic }, bestFit });
    cases.push_back ({ "KeyGivenThatDoesNotFit", sung (E, major, sevenNoteLine), 48000.0, { C, std::nullopt }, { C, 0 },
                       KeyFinding::Basis::noClearFit });
    cases.push_back ({ "ChromaticGiven", demo, 48000.0, { std::nullopt, 0 }, { C, 0 }, KeyFinding::Basis::chromaticGiven });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Takes, RenderKey, ::testing::ValuesIn (keyCases()),
                          [] (const auto& testCase) { return testCase.param.name; });

TEST (RenderKeyNaming, TheTonicTheTakePointsToNamesTheNotes)
{
    // The same notes as C major, ending on A: A natural minor, and C major is its relative.
    const auto finding = findKeyOf (analysis::synthesiseVoice (melodyIn (A, naturalMinor, sevenNoteLine), 48000.0), 48000.0, {});
    ASSERT_EQ (finding.basis, bestFit);
    EXPECT_EQ (finding.choice, (KeyAndScale { A, naturalMinor }));
    EXPECT_EQ (finding.relative, (KeyAndScale { C, major }));
    EXPECT_EQ (finding.tonic, KeyFinding::Tonic::finalNote);

    const std::vector<std::string> keys { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const std::vector<std::string> scales { "Chromatic", "Major", "Natural minor", "Major pentatonic", "Minor pentatonic" };
    const auto text = analysis::describeKeyFinding (finding, keys, scales);
    EXPECT_NE (text.find ("A Natural minor found (confidence"), std::string::npos) << text;
    EXPECT_NE (text.find ("runner-up"), std::string::npos) << text;
    EXPECT_NE (text.find ("the take ends on A"), std::string::npos) << text;
    EXPECT_NE (text.find ("C Major (the same notes"), std::string::npos) << text;
}
} // namespace
} // namespace korvane::test
