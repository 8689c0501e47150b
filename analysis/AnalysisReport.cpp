/*
 * Builds the JSON report of one render. formatAnalysisReport fills an insertion-ordered document
 * with the render's description, settings, found key, summary and one object per frame, then
 * appendIndented writes it out by hand. The number helpers round every double as it goes in and
 * turn non-finite values into null. dumped is the one place a value becomes text, so every name
 * passes through the same replacement of bytes that are not UTF-8.
 */
#include "AnalysisReport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace korvane::analysis
{
namespace
{
// Members in the order they are set: the report reads top-down as the render went.
using Json = nlohmann::ordered_json;

/** A finite number rounded to a fixed number of decimals (whole numbers stay
    integers); JSON has no NaN or infinity, so those are null. */
Json number (double value, int decimals)
{
    // Checked first because llround and round give no usable result for NaN or infinity, so the
    // caller gets null.
    if (! std::isfinite (value))
        return nullptr;

    // Zero decimals yields a JSON integer, so 44100.0 is written as 44100 and not as a
    // floating-point number.
    if (decimals == 0)
        return (std::int64_t) std::llround (value);

    // Rounds by scaling: 1.23456 with 4 decimals becomes round (12345.6) / 10000, about 1.2346.
    const auto scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}

Json optionalNumber (const std::optional<double>& value, int decimals)
{
    return value ? number (*value, decimals) : Json (nullptr);
}

Json optionalText (const std::string& text)
{
    // An empty string stands for no value, so it is written as null rather than "".
    return text.empty() ? Json (nullptr) : Json (text);
}

Json statistics (const DistanceStatistics& s)
{
    Json json;
    json["voicedFrames"] = s.voicedFrames;
    json["medianCents"] = optionalNumber (s.medianCents, 2);
    json["percentile95Cents"] = optionalNumber (s.percentile95Cents, 2);
    return json;
}

/** The library's text for one value. Names come from the file system, which
    allows any bytes: what is not UTF-8 is replaced, never passed through. */
std::string dumped (const Json& value)
{
    // Compact output (indent -1), non-ASCII characters kept as they are, and invalid UTF-8
    // replaced instead of throwing.
    return value.dump (-1, ' ', false, Json::error_handler_t::replace);
}

/** A value with its nesting shown by indentation, except that a container of
    plain values (a frame, a summary, the settings) stays on one line, so a
    long take's report keeps one line a frame. */
void appendIndented (std::string& text, const Json& value, int indent)
{
    // Flat means a scalar, or a container whose members are all scalars; an empty object or array
    // also counts as flat and prints as {} or [].
    const auto flat = ! value.is_structured()
                      || std::none_of (value.begin(), value.end(), [] (const Json& member) { return member.is_structured(); });

    if (flat)
    {
        text += dumped (value);
        return;
    }

    const auto inner = std::string ((std::size_t) indent + 2, ' ');
    text += value.is_object() ? "{" : "[";
    auto first = true;

    for (const auto& member : value.items())
    {
        // The first member only opens a new line; each later one first ends the previous member
        // with a comma.
        text += first ? "\n" : ",\n";
        text += inner;
        first = false;

        if (value.is_object())
            text += dumped (Json (member.key())) + ": ";

        appendIndented (text, member.value(), indent + 2);
    }

    text += '\n';
    text.append ((std::size_t) indent, ' ');
    text += value.is_object() ? '}' : ']';
}
} // namespace

std::string formatAnalysisReport (const RenderDescription& d, const std::vector<FrameRecord>& frames, const AnalysisSummary& summary)
{
    Json report;
    report["input"] = d.inputName;
    report["output"] = d.outputName;
    report["sampleRate"] = number (d.sampleRate, 0);
    report["samples"] = d.numSamples;
    // The guard writes 0 for a zero sample rate instead of dividing by it; 96000 samples at 48000
    // Hz give 2.0.
    report["durationSeconds"] = number (d.sampleRate > 0 ? (double) d.numSamples / d.sampleRate : 0.0, 4);
    report["inputChannels"] = d.inputChannels;
    // channelUsed 0 means the channels were mixed, so the field switches from a number to text.
    report["channel"] = d.channelUsed > 0 ? Json (d.channelUsed) : Json ("mixed to mono");
    report["latencySamples"] = d.latencySamples;
    report["blockSize"] = d.blockSize;
    report["outputFormat"] = d.floatOutput ? "32-bit float" : "24-bit";

    // Assigning an empty object fixes the key's place in the order and prints {} when there are no
    // settings; the reference is then filled in.
    auto& settings = report["settings"] = Json::object();

    for (const auto& [id, text] : d.settings)
        settings[id] = text;

    auto& settingValues = report["settingValues"] = Json::object();

    for (const auto& [id, value] : d.settingValues)
        settingValues[id] = number (value, 3);

    if (d.keyFound)
    {
        const auto& k = *d.keyFound;
        auto& key = report["keyFound"];
        // Both flags give "key and scale", keyFound alone gives "key", and every other case gives
        // "scale".
        key["found"] = k.keyFound && k.scaleFound ? "key and scale" : k.keyFound ? "key" : "scale";
        key["choice"] = k.choice;
        key["key"] = k.key;
        key["scale"] = k.scale;
        key["confidence"] = number (k.confidence, 3);
        key["coverage"] = number (k.coverage, 3);
        key["runnerUp"] = optionalText (k.runnerUp);
        // Follows runnerUp: without a runner-up, the coverage of 0 means nothing, so it is null
        // too.
        key["runnerUpCoverage"] = k.runnerUp.empty() ? Json (nullptr) : number (k.runnerUpCoverage, 3);
        key["relative"] = optionalText (k.relative);
        key["sungSeconds"] = number (k.sungSeconds, 2);
        key["fallback"] = k.fallback;
        key["explanation"] = k.explanation;
    }

    report["notesFile"] = optionalText (d.notesFileName);

    auto& summaryJson = report["summary"];
    summaryJson["measure"] = d.notesFileName.empty()
                                 ? "distance in cents of each voiced frame's pitch from the nearest note the key and scale permit"
                                 : "distance in cents of each voiced frame's pitch from the nearest note permitted there: "
                                   "of the notes file's notes where they sound (notesGiven), else of the key and scale";
    summaryJson["before"] = statistics (summary.before);
    summaryJson["after"] = statistics (summary.after);

    report["frameTime"] = "seconds from the start of the file to the middle of the frame's analysis window";
    auto& frameList = report["frames"] = Json::array();

    for (const auto& f : frames)
    {
        Json frame;
        frame["time"] = number (f.timeSeconds, 4);
        // Unvoiced frames get null pitches, but correctionCents and confidence are always written
        // as numbers.
        frame["detectedHz"] = f.voiced ? number (f.detectedHz, 2) : Json (nullptr);
        frame["detectedNote"] = f.voiced ? number (f.detectedNote, 3) : Json (nullptr);
        frame["targetNote"] = f.voiced ? number (f.targetNote, 0) : Json (nullptr);
        frame["correctionCents"] = number (f.correctionCents, 2);
        frame["confidence"] = number (f.confidence, 3);
        frame["voiced"] = f.voiced;
        frame["notesGiven"] = f.givenClasses != 0;
        frame["outputHz"] = f.outputVoiced ? number (f.outputHz, 2) : Json (nullptr);
        frame["outputNote"] = f.outputVoiced ? number (f.outputNote, 3) : Json (nullptr);
        frame["outputVoiced"] = f.outputVoiced;
        frameList.push_back (std::move (frame));
    }

    std::string text;
    // The estimate is about 260 characters per one-line frame plus 512 for the rest, so long takes
    // do not regrow the string.
    text.reserve (512 + frames.size() * 260);
    appendIndented (text, report, 0);
    return text + "\n";
}

} // namespace korvane::analysis
