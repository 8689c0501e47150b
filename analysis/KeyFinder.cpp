/*
 * Finds the key and scale of a take from its per-frame pitch records. findKey groups the frames
 * into sung notes and totals their confident seconds per pitch class. It then scores each open key
 * and scale by the share of that time on its notes, plus a bonus for where the take points as
 * tonic. A pentatonic or seven-note size is picked, the sets of that size are weighed for a
 * confidence, and the best and a runner-up are named. describeKeyFinding puts the result into one
 * line.
 */
#include "KeyFinder.h"

#include <NoteSelection.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

namespace korvane::analysis
{
namespace
{
// Scale index 0 is the chromatic scale; the candidates use only 1 to numScales - 1.
constexpr int numScales = (int) ScaleMasks::masks.size();

// Also wraps negatives: -1 gives ((-1 % 12) + 12) % 12 = 11, and 14 gives 2.
int pitchClassOf (int note) { return ((note % 12) + 12) % 12; }

struct Candidate
{
    KeyAndScale name;
    // Bit n is set when pitch class n is in the set; size counts the set bits.
    unsigned notes = 0;
    int size = 0;
    double coverage = 0.0;
    double tonic = 0.0; // 0..1: how strongly the take points to this name's tonic
    double score = 0.0; // of the set: coverage, plus the bonus of its better-pointed name
};

/** How strongly the take points to a pitch class as its tonic, 0..1. */
std::array<double, 12> tonicEvidence (const std::vector<NoteRun>& notes, const std::array<double, 12>& sung, double total)
{
    // Stays all zero when nothing was sung, so no name gets a tonic bonus.
    std::array<double, 12> evidence {};

    if (notes.empty() || total <= 0.0)
        return evidence;

    const auto longest = std::max_element (notes.begin(), notes.end(),
                                           [] (const NoteRun& a, const NoteRun& b) { return a.seconds() < b.seconds(); });

    for (int pc = 0; pc < 12; ++pc)
    {
        // Up to 4 points: 2 for the final note, 1 for the longest note (the first of equal
        // lengths), plus the share of sung time. A take that ends on and holds longest a C
        // carrying 30% of the time gives (2 + 1 + 0.3) / 4 = 0.825.
        const auto points = (pitchClassOf (notes.back().note) == pc ? 2.0 : 0.0) + (pitchClassOf (longest->note) == pc ? 1.0 : 0.0)
                          + sung[(std::size_t) pc] / total;
        evidence[(std::size_t) pc] = points / 4.0;
    }

    return evidence;
}

// Gives the reasons in tonicEvidence's order of weight: final note, then longest note, else sung
// time. It reads notes.back(), so notes must not be empty.
KeyFinding::Tonic tonicReason (const std::vector<NoteRun>& notes, int keyIndex)
{
    if (pitchClassOf (notes.back().note) == keyIndex)
        return KeyFinding::Tonic::finalNote;

    const auto longest = std::max_element (notes.begin(), notes.end(),
                                           [] (const NoteRun& a, const NoteRun& b) { return a.seconds() < b.seconds(); });

    return pitchClassOf (longest->note) == keyIndex ? KeyFinding::Tonic::longestNote : KeyFinding::Tonic::mostSung;
}

std::string percent (double share)
{
    char text[16];
    std::snprintf (text, sizeof (text), "%.0f%%", 100.0 * share);
    return text;
}

std::string seconds (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f s", value);
    return text;
}
} // namespace

KeyAnalysis::KeyAnalysis (double sampleRate, EngineParams params, std::int64_t expectedSamples)
{
    // Only the copied params change: scale index 0, the chromatic scale, is set before prepare.
    params.scaleIndex = 0;
    analysis.prepare (sampleRate, params, expectedSamples);
}

KeyFinding KeyAnalysis::find (const KeyConstraints& given) const
{
    return findKey (analysis.getFrames(), analysis.hopSeconds(), given);
}

unsigned pitchClassSet (KeyAndScale keyAndScale) noexcept
{
    // Rotates the mask up by the key, so each step set in it marks class step + key; step 11 in
    // key 2 marks class 1.
    const auto mask = ScaleMasks::forIndex (keyAndScale.scaleIndex);
    unsigned notes = 0;

    for (int step = 0; step < 12; ++step)
        if ((mask >> step) & 1u)
            notes |= 1u << pitchClassOf (step + keyAndScale.keyIndex);

    return notes;
}

namespace
{
/** Every name the constraints leave open, with the coverage and score of its set. */
std::vector<Candidate> scoreCandidates (const std::array<double, 12>& sung, double total, const std::array<double, 12>& evidence,
                                        const KeyConstraints& given)
{
    std::vector<Candidate> candidates;

    // Starts at 1, so chromatic is never a candidate; when it is given, findKey returns before
    // scoring.
    for (int scale = 1; scale < numScales; ++scale)
    {
        for (int key = 0; key < 12; ++key)
        {
            if ((given.scaleIndex && *given.scaleIndex != scale) || (given.keyIndex && *given.keyIndex != key))
                continue;

            Candidate candidate;
            candidate.name = { key, scale };
            candidate.notes = pitchClassSet (candidate.name);
            candidate.size = std::popcount (candidate.notes);
            candidate.tonic = evidence[(std::size_t) key];

            for (int pc = 0; pc < 12; ++pc)
                if ((candidate.notes >> pc) & 1u)
                    candidate.coverage += sung[(std::size_t) pc] / total;

            candidates.push_back (candidate);
        }
    }

    // A set scores with the better-pointed of its names.
    for (auto& candidate : candidates)
    {
        // Names with the same notes, such as a major key and its relative minor, share one score
        // taken with the higher tonic evidence. The set therefore competes as a whole, and
        // nameOfSet picks its name later.
        auto tonic = 0.0;

        for (const auto& name : candidates)
            if (name.notes == candidate.notes)
                tonic = std::max (tonic, name.tonic);

        candidate.score = candidate.coverage + tonicBonus * tonic;
    }

    return candidates;
}

/** 5 or 7, by coverage alone: a pentatonic set only where the two further
    notes of the best seven-note set are really missing. */
int chooseSetSize (const std::vector<Candidate>& candidates)
{
    auto bestCoverage = [&candidates] (int size)
    {
        auto best = -1.0;

        for (const auto& candidate : candidates)
            if (candidate.size == size)
                best = std::max (best, candidate.coverage);

        return best;
    };

    const auto seven = bestCoverage (7), five = bestCoverage (5);
    // Five wins when its best coverage comes within pentatonicAllowance of seven's. With no
    // seven-note candidate, seven is -1 and any pentatonic set wins. With neither size, 7 is
    // returned and weighSets finds no best.
    return five >= 0.0 && five >= seven - pentatonicAllowance ? 5 : 7;
}

/** The best set of a size, the best other one, and the best's weight among them all. */
struct WeighedSets
{
    const Candidate* best = nullptr;
    const Candidate* second = nullptr;
    double confidence = 0.0;
};

WeighedSets weighSets (const std::vector<Candidate>& candidates, int size)
{
    WeighedSets result;

    for (const auto& candidate : candidates)
        if (candidate.size == size && (result.best == nullptr || candidate.score > result.best->score))
            result.best = &candidate;

    if (result.best == nullptr)
        return result;

    double total = 0.0;

    for (const auto& candidate : candidates)
    {
        if (candidate.size != size)
            continue;

        // Each set once, under its first name.
        const auto first = std::find_if (candidates.begin(), candidates.end(), [&candidate] (const Candidate& c) { return c.notes == candidate.notes; });

        // Softmax weight: the best adds exp (0) = 1 and the others less, so confidence lies in (0,
        // 1]. Two sets a score gap d apart give 1 / (1 + exp (-scoreSharpness * d)).
        if (&candidate == &*first)
            total += std::exp (scoreSharpness * (candidate.score - result.best->score));

        // The runner-up must be a different set, not another name of the best one.
        if (candidate.notes != result.best->notes && (result.second == nullptr || candidate.score > result.second->score))
            result.second = &candidate;
    }

    result.confidence = 1.0 / total;
    return result;
}

/** Of the names of a set, the one of the preferred kind (major, minor...) if
    given and there is one, else the one whose tonic the take points to most. */
const Candidate* nameOfSet (const std::vector<Candidate>& candidates, unsigned set, const Candidate* preferredKind)
{
    const Candidate* named = nullptr;

    for (const auto& candidate : candidates)
        if (candidate.notes == set && (named == nullptr || candidate.tonic > named->tonic))
            named = &candidate;

    // A preferred kind overrides the tonic when the set has a name of that scale kind, so the
    // runner-up is named like the choice.
    if (preferredKind != nullptr)
        for (const auto& candidate : candidates)
            if (candidate.notes == set && candidate.name.scaleIndex == preferredKind->name.scaleIndex)
                named = &candidate;

    return named;
}
} // namespace

KeyFinding findKey (const std::vector<FrameRecord>& frames, double hopSeconds, const KeyConstraints& given)
{
    KeyFinding finding;
    // Starts from the given key and scale, with 0 where not given, so every early return still
    // carries a choice.
    finding.choice = { given.keyIndex.value_or (0), given.scaleIndex.value_or (0) };

    // Comparing an optional with 0 is true only for a given chromatic scale.
    if (given.scaleIndex == 0)
    {
        finding.basis = KeyFinding::Basis::chromaticGiven;
        return finding;
    }

    // Sung time per pitch class, over the notes only: slides and scoops
    // through a note on the way to another are left out, and so are the
    // less confident frames.
    const auto notes = findSungNotes (frames, hopSeconds);
    std::array<double, 12> sung {};

    for (const auto& note : notes)
        sung[(std::size_t) pitchClassOf (note.note)] += note.confidentSeconds;

    for (auto s : sung)
        finding.sungSeconds += s;

    // Too little confident singing stops the search before scoring, which also keeps total
    // positive below.
    if (finding.sungSeconds < leastSungSecondsForKey)
    {
        finding.basis = KeyFinding::Basis::tooLittleSung;
        return finding;
    }

    const auto evidence = tonicEvidence (notes, sung, finding.sungSeconds);
    const auto candidates = scoreCandidates (sung, finding.sungSeconds, evidence, given);
    const auto sets = weighSets (candidates, chooseSetSize (candidates));

    if (sets.best == nullptr)
        return finding;

    finding.confidence = sets.confidence;
    finding.coverage = sets.best->coverage;
    finding.runnerUpCoverage = sets.second != nullptr ? sets.second->coverage : 0.0;

    // Only a free scale can be refused; a given scale's best fit is used however weak it is.
    if (! given.scaleIndex && (finding.coverage < leastCoverageForScale || finding.confidence < leastConfidenceForScale))
    {
        finding.basis = KeyFinding::Basis::noClearFit;
        finding.runnerUp = sets.best->name; // the best scale, which was not good enough
        finding.runnerUpCoverage = sets.best->coverage;
        return finding;
    }

    const auto* chosen = nameOfSet (candidates, sets.best->notes, nullptr);
    finding.choice = chosen->name;

    if (sets.second != nullptr)
        finding.runnerUp = nameOfSet (candidates, sets.second->notes, chosen)->name;

    if (! given.keyIndex && ! given.scaleIndex)
    {
        for (const auto& candidate : candidates)
            if (candidate.notes == chosen->notes && &candidate != chosen)
                finding.relative = candidate.name;

        // Tied when the relative's tonic evidence is at least the chosen name's; then neither name
        // is preferred and no reason is given.
        const auto tied = finding.relative && evidence[(std::size_t) finding.relative->keyIndex] >= chosen->tonic;
        finding.tonic = tied ? KeyFinding::Tonic::none : tonicReason (notes, chosen->name.keyIndex);
    }

    return finding;
}

std::string nameOf (KeyAndScale keyAndScale, const std::vector<std::string>& keyNames, const std::vector<std::string>& scaleNames)
{
    const auto scale = (std::size_t) std::clamp (keyAndScale.scaleIndex, 0, (int) scaleNames.size() - 1);

    // The chromatic scale has no key, so only the scale's name is shown.
    if (keyAndScale.scaleIndex == 0)
        return scaleNames[scale];

    return keyNames[(std::size_t) pitchClassOf (keyAndScale.keyIndex) % keyNames.size()] + " " + scaleNames[scale];
}

std::string describeKeyFinding (const KeyFinding& finding, const std::vector<std::string>& keyNames,
                                const std::vector<std::string>& scaleNames)
{
    auto name = [&] (KeyAndScale k) { return nameOf (k, keyNames, scaleNames); };

    switch (finding.basis)
    {
        case KeyFinding::Basis::chromaticGiven:
            return "Chromatic permits every note, so the key makes no difference; " + name (finding.choice) + " kept";

        case KeyFinding::Basis::tooLittleSung:
            return name (finding.choice) + ": too little confidently pitched audio to find the key (" + seconds (finding.sungSeconds)
                 + ", at least " + seconds (leastSungSecondsForKey) + " needed)";

        case KeyFinding::Basis::noClearFit:
            // findKey always sets runnerUp on the noClearFit path, to the best scale that fell
            // short.
            return name (finding.choice) + ": no scale fits clearly better than the others (the best, "
                 + name (*finding.runnerUp) + ", holds " + percent (finding.runnerUpCoverage) + " of the sung time)";

        case KeyFinding::Basis::bestFit:
            break;
    }

    auto text = name (finding.choice) + " found (confidence " + percent (finding.confidence) + ", "
              + percent (finding.coverage) + " of " + seconds (finding.sungSeconds) + " sung on its notes";

    if (finding.runnerUp)
        text += "; runner-up " + name (*finding.runnerUp) + ", " + percent (finding.runnerUpCoverage);

    text += ")";

    // Tonic text appears only with a relative, because only then does the tonic decide between two
    // names of the same notes.
    if (finding.relative)
    {
        const auto tonic = keyNames[(std::size_t) pitchClassOf (finding.choice.keyIndex) % keyNames.size()];

        switch (finding.tonic)
        {
            case KeyFinding::Tonic::finalNote:   text += "; the take ends on " + tonic; break;
            case KeyFinding::Tonic::longestNote: text += "; " + tonic + " is the longest-held note"; break;
            case KeyFinding::Tonic::mostSung:    text += "; " + tonic + " is sung more than the relative's tonic"; break;
            case KeyFinding::Tonic::none:
            case KeyFinding::Tonic::notAsked:    break;
        }

        text += finding.tonic == KeyFinding::Tonic::none
                  ? "; its relative " + name (*finding.relative) + " fits equally (the same notes, corrected identically)"
                  : ", so not its relative " + name (*finding.relative) + " (the same notes, corrected identically)";
    }

    return text;
}

} // namespace korvane::analysis
