/*
 * Builds the analysis report as JSON by joining strings by hand. number and optionalNumber print
 * values with a fixed number of decimals, or null when a value is absent or not finite. jsonString
 * quotes and escapes text. formatAnalysisReport writes the render description, the settings, an
 * optional key-finding block, the before/after summary and one object per frame, always in the
 * same field order, indented by two spaces and ending in a newline.
 */
#include "AnalysisReport.h"

#include <cmath>
#include <cstdio>

namespace korvane::render
{
namespace
{
/** A finite number with a fixed number of decimals; JSON has no NaN or infinity. */
std::string number (double value, int decimals)
{
    // Checked before formatting because printf would write "nan" or "inf", which is not valid
    // JSON.
    if (! std::isfinite (value))
        return "null";

    char text[64];
    // The value is rounded to the given decimals, so number (0.1234, 3) gives "0.123". The 64-byte
    // buffer bounds the text, and snprintf cuts off anything longer.
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

std::string optionalNumber (const std::optional<double>& value, int decimals)
{
    return value ? number (*value, decimals) : "null";
}

// A one-line object. voicedFrames is always written as an integer, and each cents field becomes
// null when it holds no value.
std::string statistics (const DistanceStatistics& s)
{
    return "{ \"voicedFrames\": " + std::to_string (s.voicedFrames)
         + ", \"medianCents\": " + optionalNumber (s.medianCents, 2)
         + ", \"percentile95Cents\": " + optionalNumber (s.percentile95Cents, 2) + " }";
}
} // namespace

std::string jsonString (const std::string& text)
{
    std::string result = "\"";

    for (const auto c : text)
    {
        // The cast to unsigned makes bytes above 0x7F, which occur inside UTF-8 sequences, compare
        // as large values rather than negative ones, so they are not mistaken for control
        // characters.
        const auto byte = (unsigned char) c;

        switch (c)
        {
            case '"':  result += "\\\""; break;
            case '\\': result += "\\\\"; break;
            case '\n': result += "\\n"; break;
            case '\r': result += "\\r"; break;
            case '\t': result += "\\t"; break;
            default:
                if (byte < 0x20)
                {
                    char escaped[8];
                    std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) byte);
                    result += escaped;
                }
                else
                {
                    result += c; // UTF-8 passes through unchanged
                }
        }
    }

    return result + "\"";
}

std::string formatAnalysisReport (const RenderDescription& d, const std::vector<FrameRecord>& frames, const AnalysisSummary& summary)
{
    std::string json;
    // The reserve is only an estimate: 512 bytes for the header and about 260 per frame line. It
    // saves reallocations, and the output is correct whatever the real size.
    json.reserve (512 + frames.size() * 260);

    json += "{\n";
    json += "  \"input\": " + jsonString (d.inputName) + ",\n";
    json += "  \"output\": " + jsonString (d.outputName) + ",\n";
    json += "  \"sampleRate\": " + number (d.sampleRate, 0) + ",\n";
    json += "  \"samples\": " + std::to_string (d.numSamples) + ",\n";
    // The guard avoids dividing by a zero rate. For example, 96000 samples at 48000 Hz give
    // 2.0000.
    json += "  \"durationSeconds\": " + number (d.sampleRate > 0 ? (double) d.numSamples / d.sampleRate : 0.0, 4) + ",\n";
    json += "  \"inputChannels\": " + std::to_string (d.inputChannels) + ",\n";
    // A positive channelUsed is written as a bare number, and any other value as the string "mixed
    // to mono", so this field's JSON type varies.
    json += "  \"channel\": " + (d.channelUsed > 0 ? std::to_string (d.channelUsed) : std::string ("\"mixed to mono\"")) + ",\n";
    json += "  \"latencySamples\": " + std::to_string (d.latencySamples) + ",\n";
    json += "  \"blockSize\": " + std::to_string (d.blockSize) + ",\n";
    json += "  \"outputFormat\": " + jsonString (d.floatOutput ? "32-bit float" : "24-bit") + ",\n";

    json += "  \"settings\": {";

    // The first pair follows a single space and later pairs follow ", ". An empty list therefore
    // gives "{ }".
    for (std::size_t i = 0; i < d.settings.size(); ++i)
        json += (i == 0 ? " " : ", ") + jsonString (d.settings[i].first) + ": " + jsonString (d.settings[i].second);

    json += " },\n";

    json += "  \"settingValues\": {";

    for (std::size_t i = 0; i < d.settingValues.size(); ++i)
        json += (i == 0 ? " " : ", ") + jsonString (d.settingValues[i].first) + ": " + number (d.settingValues[i].second, 3);

    json += " },\n";

    // Without a key-finding result the whole "keyFound" member is left out rather than written as
    // null.
    if (d.keyFound)
    {
        const auto& k = *d.keyFound;
        // An empty name is written as null rather than as an empty string.
        auto optionalText = [] (const std::string& text) { return text.empty() ? std::string ("null") : jsonString (text); };

        json += "  \"keyFound\": {\n";
        // "scale" covers every case that is not key-only or key-and-scale, including neither flag
        // being set.
        json += "    \"found\": " + jsonString (k.keyFound && k.scaleFound ? "key and scale" : k.keyFound ? "key" : "scale") + ",\n";
        json += "    \"choice\": " + jsonString (k.choice) + ",\n";
        json += "    \"key\": " + jsonString (k.key) + ",\n";
        json += "    \"scale\": " + jsonString (k.scale) + ",\n";
        json += "    \"confidence\": " + number (k.confidence, 3) + ",\n";
        json += "    \"coverage\": " + number (k.coverage, 3) + ",\n";
        json += "    \"runnerUp\": " + optionalText (k.runnerUp) + ",\n";
        // The coverage is null exactly when there is no runner-up name, so the two fields always
        // agree.
        json += "    \"runnerUpCoverage\": " + (k.runnerUp.empty() ? std::string ("null") : number (k.runnerUpCoverage, 3)) + ",\n";
        json += "    \"relative\": " + optionalText (k.relative) + ",\n";
        json += "    \"sungSeconds\": " + number (k.sungSeconds, 2) + ",\n";
        json += "    \"fallback\": " + std::string (k.fallback ? "true" : "false") + ",\n";
        json += "    \"explanation\": " + jsonString (k.explanation) + "\n";
        json += "  },\n";
    }

    json += "  \"summary\": {\n";
    json += "    \"measure\": \"distance in cents of each voiced frame's pitch from the nearest note the key and scale permit\",\n";
    json += "    \"before\": " + statistics (summary.before) + ",\n";
    json += "    \"after\": " + statistics (summary.after) + "\n";
    json += "  },\n";

    json += "  \"frameTime\": \"seconds from the start of the file to the middle of the frame's analysis window\",\n";
    json += "  \"frames\": [";

    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        const auto& f = frames[i];
        json += i == 0 ? "\n    " : ",\n    ";
        json += "{ \"time\": " + number (f.timeSeconds, 4);
        // For an unvoiced frame the detected pitch fields are null, while correctionCents and
        // confidence are written for every frame.
        json += ", \"detectedHz\": " + (f.voiced ? number (f.detectedHz, 2) : "null");
        json += ", \"detectedNote\": " + (f.voiced ? number (f.detectedNote, 3) : "null");
        json += ", \"targetNote\": " + (f.voiced ? number (f.targetNote, 0) : "null");
        json += ", \"correctionCents\": " + number (f.correctionCents, 2);
        json += ", \"confidence\": " + number (f.confidence, 3);
        json += ", \"voiced\": " + std::string (f.voiced ? "true" : "false");
        // The output pitch follows outputVoiced, independently of whether the input frame was
        // voiced.
        json += ", \"outputHz\": " + (f.outputVoiced ? number (f.outputHz, 2) : "null");
        json += ", \"outputNote\": " + (f.outputVoiced ? number (f.outputNote, 3) : "null");
        json += ", \"outputVoiced\": " + std::string (f.outputVoiced ? "true" : "false") + " }";
    }

    // An empty list closes as "[]". Otherwise the bracket goes on its own line after the last
    // frame.
    json += frames.empty() ? "]\n" : "\n  ]\n";
    json += "}\n";
    return json;
}

} // namespace korvane::render
