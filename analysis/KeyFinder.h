#pragma once

// --key auto and --scale auto: the key and scale of a take, found from the
// notes the plug-in's own detector and note selection heard in it.
//
// What matters for the correction is the set of notes a key and scale
// permit, so sets are compared: each scores the share of the confidently sung
// time that falls on its notes, plus a little where the take points to its
// tonic (ends on it or holds it longest), which decides between sets that
// explain the notes equally well. A pentatonic set is preferred to its
// seven-note scale only where the two further notes are really missing;
// Chromatic is the answer where no set is clearly ahead, or too little is
// sung. A set has two names (C major and A natural minor); the tonic the
// take points to decides which is used.

#include "PitchAnalysis.h"

#include <optional>
#include <string>
#include <vector>

namespace korvane::analysis
{

struct KeyAndScale
{
    int keyIndex = 0;   // pitch class, 0 = C
    int scaleIndex = 0; // 0 Chromatic, 1 Major, 2 Natural minor, 3 Major pentatonic, 4 Minor pentatonic

    bool operator== (const KeyAndScale&) const = default;
};

/** A key or scale the user gave, which stays as given. */
struct KeyConstraints
{
    std::optional<int> keyIndex;
    std::optional<int> scaleIndex;
};

struct KeyFinding
{
    enum class Basis
    {
        bestFit,        // the chosen set explains the take clearly better than any other
        tooLittleSung,  // not enough confidently pitched audio to tell
        noClearFit,     // no set explains the take clearly better than the next (atonal, chromatic)
        chromaticGiven  // --scale Chromatic: every note is permitted, the key changes nothing
    };

    /** Which note of the take named the set, when it has two names. */
    enum class Tonic
    {
        notAsked,
        finalNote,
        longestNote,
        mostSung,
        none
    };

    KeyAndScale choice;                  // what the render uses
    std::optional<KeyAndScale> runnerUp; // the best other set of the same size
    std::optional<KeyAndScale> relative; // the other name of the chosen notes, when both key and scale were free
    double confidence = 0.0;             // 0..1: the best set's weight among all sets of its size (see findKey)
    double coverage = 0.0;               // share of the sung time on the notes of the best set
    double runnerUpCoverage = 0.0;
    double sungSeconds = 0.0;            // the confidently pitched, sung time everything rests on
    Basis basis = Basis::bestFit;
    Tonic tonic = Tonic::notAsked;
};

inline constexpr double leastSungSecondsForKey = 1.0;
inline constexpr double leastCoverageForScale = 0.85;  // below this too much is sung off the scale's notes
inline constexpr double leastConfidenceForScale = 0.5; // below this another set is as likely
inline constexpr double pentatonicAllowance = 0.03;    // the two extra notes may hold this share and still count as missing
inline constexpr double tonicBonus = 0.02;             // the most a set's score gains from the take pointing to its tonic
inline constexpr double scoreSharpness = 100.0;        // a set ahead by 0.01 in score weighs e times as much

/** The pass --key auto analyses: the plug-in's engine over the whole take
    with every note permitted, so that its note selection names the notes as
    they were sung, at the reference and range of the render. */
class KeyAnalysis
{
public:
    KeyAnalysis (double sampleRate, EngineParams params, std::int64_t expectedSamples);

    /** Feed every input sample, in order, once. */
    void addSample (double x) { analysis.addInputSample (x); }

    KeyFinding find (const KeyConstraints& given) const;

private:
    PitchAnalysis analysis;
};

/** The notes a key and scale permit, as bits 0 (C) to 11 (B). */
unsigned pitchClassSet (KeyAndScale keyAndScale) noexcept;

/** Chooses the key and scale from the frames of a pass with the Chromatic
    scale. A set's score is its coverage plus tonicBonus times how strongly
    the take points to the tonic of the better of its names (the final note
    counts 2, the longest-held note 1, and the tonic's share of the sung time
    up to 1, out of 4). The confidence is the best set's share of
    exp (scoreSharpness x score) summed over every set of its size. */
KeyFinding findKey (const std::vector<FrameRecord>& frames, double hopSeconds, const KeyConstraints& given);

/** One line for the user: the choice, the runner-up, the confidence and why.
    The names are the plug-in's key and scale choice texts. */
std::string describeKeyFinding (const KeyFinding& finding, const std::vector<std::string>& keyNames,
                                const std::vector<std::string>& scaleNames);

/** "C Major", or "Chromatic" alone (its key changes nothing). */
std::string nameOf (KeyAndScale keyAndScale, const std::vector<std::string>& keyNames, const std::vector<std::string>& scaleNames);

} // namespace korvane::analysis
