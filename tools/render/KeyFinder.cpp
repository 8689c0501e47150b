/*
 * Finds the key and scale of a take from its pitch-analysis frames, and puts that finding into
 * words. findKey sums the confidently sung seconds of each pitch class over the sung notes. It
 * scores each key and scale the constraints leave open by the share of that time falling on its
 * notes, plus a bonus for tonic evidence. It then chooses a five- or seven-note size by coverage,
 * the best set of that size, and the name of that set the take points to. Confidence is the best
 * set's softmax share among distinct sets. KeyAnalysis prepares an analysis with scale index 0 and
 * passes its frames to findKey; nameOf and describeKeyFinding turn the result into text.
 */
#include "KeyFinder.h"

#include <NoteSelection.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

namespace korvane::render
{
namespace
{
// Scale index 0 is the chromatic case that findKey returns early on; the candidate loop runs over
// the others, from 1.
constexpr int numScales = (int) ScaleMasks::masks.size();

// Correct for negative notes too: -1 gives ((-1 % 12) + 12) % 12 = 11.
int pitchClassOf (int note) { return ((note % 12) + 12) % 12; }

// One key-and-scale name with its pitch-class bitmask (bit n set for pitch class n); several names
// can share one set of notes, and findKey scores them as one set.
struct Candidate
{
    KeyAndScale name;
    unsigned notes = 0;
    // The popcount of notes, used to compare five-note against seven-note sets.
    int size = 0;
    double coverage = 0.0;
    double tonic = 0.0; // 0..1: how strongly the take points to this name's tonic
    double score = 0.0; // of the set: coverage, plus the bonus of its better-pointed name
};

/** How strongly the take points to a pitch class as its tonic, 0..1. */
std::array<double, 12> tonicEvidence (const std::vector<NoteRun>& notes, const std::array<double, 12>& sung, double total)
{
    // The final note counts 2 points, the longest note 1, and the pitch class's share of sung time
    // up to 1, so dividing by 4 gives 0..1; a take ending on and longest on G with 30% of its time
    // on G gives (2 + 1 + 0.3) / 4 = 0.825 for G.
    std::array<double, 12> evidence {};

    // With no notes or no sung time every pitch class gets 0, so no name gets a tonic bonus.
    if (notes.empty() || total <= 0.0)
        return evidence;

    // Among notes of equal length max_element keeps the first.
    const auto longest = std::max_element (notes.begin(), notes.end(),
                                           [] (const NoteRun& a, const NoteRun& b) { return a.seconds() < b.seconds(); });

    for (int pc = 0; pc < 12; ++pc)
    {
        const auto points = (pitchClassOf (notes.back().note) == pc ? 2.0 : 0.0) + (pitchClassOf (longest->note) == pc ? 1.0 : 0.0)
                          + sung[(std::size_t) pc] / total;
        evidence[(std::size_t) pc] = points / 4.0;
    }

    return evidence;
}

// Needs a non-empty notes list, since back() and the longest element are read; the checks follow
// the order of weight that tonicEvidence gives them.
KeyFinding::Tonic tonicReason (const std::vector<NoteRun>& notes, int keyIndex)
{
    if (pitchClassOf (notes.back().note) == keyIndex)
        return KeyFinding::Tonic::finalNote;

    const auto longest = std::max_element (notes.begin(), notes.end(),
                                           [] (const NoteRun& a, const NoteRun& b) { return a.seconds() < b.seconds(); });

    // mostSung is not checked; it is the reason left when neither the final nor the longest note
    // is the key.
    return pitchClassOf (longest->note) == keyIndex ? KeyFinding::Tonic::longestNote : KeyFinding::Tonic::mostSung;
}

std::string percent (double share)
{
    char text[16];
    // Rounds to a whole percent: 0.834 gives "83%".
    std::snprintf (text, sizeof (text), "%.0f%%", 100.0 * share);
    return text;
}

std::string seconds (double value)
{
    char text[32];
    // One decimal: 2.46 gives "2.5 s".
    std::snprintf (text, sizeof (text), "%.1f s", value);
    return text;
}
} // namespace

KeyAnalysis::KeyAnalysis (double sampleRate, EngineParams params, std::int64_t expectedSamples)
{
    // params is taken by value, so zeroing the scale here leaves the caller's settings alone.
    params.scaleIndex = 0;
    analysis.prepare (sampleRate, params, expectedSamples);
}

KeyFinding KeyAnalysis::find (const KeyConstraints& given) const
{
    return findKey (analysis.getFrames(), analysis.hopSeconds(), given);
}

unsigned pitchClassSet (KeyAndScale keyAndScale) noexcept
{
    const auto mask = ScaleMasks::forIndex (keyAndScale.scaleIndex);
    unsigned notes = 0;

    for (int step = 0; step < 12; ++step)
        if ((mask >> step) & 1u)
            notes |= 1u << pitchClassOf (step + keyAndScale.keyIndex);

    return notes;
}

KeyFinding findKey (const std::vector<FrameRecord>& frames, double hopSeconds, const KeyConstraints& given)
{
    KeyFinding finding;
    // Until a key is found, the choice is what was given, with 0 for anything not given; every
    // early return reports this choice.
    finding.choice = { given.keyIndex.value_or (0), given.scaleIndex.value_or (0) };

    // Only an explicitly given scale 0 ends here: an empty optional compared with 0 is false, so a
    // missing scale goes on.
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

    if (finding.sungSeconds < leastSungSecondsForKey)
    {
        finding.basis = KeyFinding::Basis::tooLittleSung;
        return finding;
    }

    const auto evidence = tonicEvidence (notes, sung, finding.sungSeconds);
    std::vector<Candidate> candidates;

    // Candidates are each scale from 1 and each of the 12 keys, less those the given key or scale
    // rules out; with both given, one candidate remains.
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
                    candidate.coverage += sung[(std::size_t) pc];

            // Coverage is the share of all sung time on the set's notes: 6 s of 8 s gives 0.75.
            candidate.coverage /= finding.sungSeconds;
            candidates.push_back (candidate);
        }
    }

    // Each score uses the strongest tonic among all names of the same set, so names sharing a set
    // share a score and the set competes once, whichever of its names the take points to.
    for (auto& candidate : candidates)
    {
        auto tonic = 0.0;

        for (const auto& name : candidates)
            if (name.notes == candidate.notes)
                tonic = std::max (tonic, name.tonic);

        candidate.score = candidate.coverage + tonicBonus * tonic;
    }

    // The size first, by coverage alone: a pentatonic set only where the
    // two further notes of the best seven-note set are really missing.
    auto bestCoverage = [&candidates] (int size)
    {
        auto best = -1.0;

        for (const auto& candidate : candidates)
            if (candidate.size == size)
                best = std::max (best, candidate.coverage);

        return best;
    };

    const auto seven = bestCoverage (7), five = bestCoverage (5);
    // Five wins if any five-note candidate exists and comes within pentatonicAllowance of the best
    // seven; bestCoverage gives -1 where no candidate has that size. With seven at 0.95 and five
    // at 0.93, five is chosen when the allowance is at least 0.02.
    const auto size = five >= 0.0 && five >= seven - pentatonicAllowance ? 5 : 7;

    // Then the set: the best score of that size, weighed against all the others.
    const Candidate* best = nullptr;
    const Candidate* second = nullptr;
    double total = 0.0;

    // Strict >, so among equal scores the first candidate in scale-then-key order stays best.
    for (const auto& candidate : candidates)
        if (candidate.size == size && (best == nullptr || candidate.score > best->score))
            best = &candidate;

    // Reached when no candidate has the chosen size, as with a given scale of neither five nor
    // seven notes; the finding goes back with only the given choice set.
    if (best == nullptr)
        return finding;

    for (const auto& candidate : candidates)
    {
        if (candidate.size != size)
            continue;

        // Each set once, under its first name.
        if (&candidate == &*std::find_if (candidates.begin(), candidates.end(), [&candidate] (const Candidate& c) { return c.notes == candidate.notes; }))
            total += std::exp (scoreSharpness * (candidate.score - best->score));

        // The runner-up is the best-scoring candidate of another set; its name is settled later by
        // bestNamed.
        if (candidate.notes != best->notes && (second == nullptr || candidate.score > second->score))
            second = &candidate;
    }

    // The best set's softmax share: 1 when no rival set exists, 0.5 when exactly one other set
    // scores the same.
    finding.confidence = 1.0 / total;
    finding.coverage = best->coverage;

    if (second != nullptr)
        finding.runnerUpCoverage = second->coverage;

    // Only when the scale was not given can a weak fit be refused; a given scale, with or without
    // a key, always goes on to be named.
    if (! given.scaleIndex && (finding.coverage < leastCoverageForScale || finding.confidence < leastConfidenceForScale))
    {
        finding.basis = KeyFinding::Basis::noClearFit;
        finding.runnerUp = best->name; // the best scale, which was not good enough
        finding.runnerUpCoverage = best->coverage;
        return finding;
    }

    // Of the names of the chosen set, the one whose tonic the take points to;
    // the runner-up under the same kind of name where it has one.
    auto bestNamed = [&candidates] (unsigned set, const Candidate* preferred)
    {
        const Candidate* named = nullptr;

        for (const auto& candidate : candidates)
            if (candidate.notes == set && (named == nullptr || candidate.tonic > named->tonic))
                named = &candidate;

        if (preferred != nullptr)
            for (const auto& candidate : candidates)
                if (candidate.notes == set && candidate.name.scaleIndex == preferred->name.scaleIndex)
                    named = &candidate;

        return named;
    };

    // Cannot be null, since best itself holds best->notes.
    const auto* chosen = bestNamed (best->notes, nullptr);
    finding.choice = chosen->name;

    if (second != nullptr)
        finding.runnerUp = bestNamed (second->notes, chosen)->name;

    // Relative and tonic reason are set only when neither key nor scale was given, since only then
    // are the set's other names among the candidates.
    if (! given.keyIndex && ! given.scaleIndex)
    {
        // If more than one other name shares the set, the last one in scale-then-key order becomes
        // the relative.
        for (const auto& candidate : candidates)
            if (candidate.notes == chosen->notes && &candidate != chosen)
                finding.relative = candidate.name;

        // chosen already has the most evidence within its set, so >= here means the relative's
        // tonic is equally supported and no reason is given.
        const auto tied = finding.relative && evidence[(std::size_t) finding.relative->keyIndex] >= chosen->tonic;
        finding.tonic = tied ? KeyFinding::Tonic::none : tonicReason (notes, chosen->name.keyIndex);
    }

    return finding;
}

std::string nameOf (KeyAndScale keyAndScale, const std::vector<std::string>& keyNames, const std::vector<std::string>& scaleNames)
{
    // Clamped so an out-of-range scale index names the first or last scale instead of reading
    // outside the list.
    const auto scale = (std::size_t) std::clamp (keyAndScale.scaleIndex, 0, (int) scaleNames.size() - 1);

    // Scale 0 is named without a key, as the chromatic text in describeKeyFinding treats every key
    // alike there.
    if (keyAndScale.scaleIndex == 0)
        return scaleNames[scale];

    return keyNames[(std::size_t) pitchClassOf (keyAndScale.keyIndex) % keyNames.size()] + " " + scaleNames[scale];
}

std::string describeKeyFinding (const KeyFinding& finding, const std::vector<std::string>& keyNames,
                                const std::vector<std::string>& scaleNames)
{
    auto name = [&] (KeyAndScale k) { return nameOf (k, keyNames, scaleNames); };

    // Each basis except bestFit returns a sentence of its own; bestFit breaks out to the full
    // report below.
    switch (finding.basis)
    {
        case KeyFinding::Basis::chromaticGiven:
            return "Chromatic permits every note, so the key makes no difference; " + name (finding.choice) + " kept";

        case KeyFinding::Basis::tooLittleSung:
            return name (finding.choice) + ": too little confidently pitched audio to find the key (" + seconds (finding.sungSeconds)
                 + ", at least " + seconds (leastSungSecondsForKey) + " needed)";

        case KeyFinding::Basis::noClearFit:
            // findKey always sets runnerUp for noClearFit (the best scale that fell short), so for
            // its findings the dereference has a value.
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

    // Tonic reasons are given only alongside a relative, since they say why the choice was
    // preferred to it.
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

        // Tonic none marks a tie between the two names, so the relative is called an equal fit
        // rather than ruled out.
        text += finding.tonic == KeyFinding::Tonic::none
                  ? "; its relative " + name (*finding.relative) + " fits equally (the same notes, corrected identically)"
                  : ", so not its relative " + name (*finding.relative) + " (the same notes, corrected identically)";
    }

    return text;
}

} // namespace korvane::render
