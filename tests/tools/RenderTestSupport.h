#pragma once

// Helpers for tests that run the built korvane-render: generated input files,
// reading results back, and running the program.

#include <JuceHeader.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tests/support/Measurements.h>
#include <tests/support/Signals.h>

#include <map>
#include <string>
#include <optional>
#include <vector>

namespace korvane::test
{

/** The korvane-render this build made (KORVANE_RENDERER), or the one the
    environment variable KORVANE_RENDERER names, to test another build. */
juce::File rendererPath();

struct RunResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

/** Runs korvane-render with the arguments and waits for it (at most a minute).
    A renderer killed by a signal (a crash) fails the test and gives exit code
    128 + the signal, never 0. */
RunResult runRenderer (const juce::StringArray& arguments);

/** The same with arguments as raw bytes, for names that are not UTF-8 (which
    the framework's strings cannot hold safely). */
RunResult runRendererWithBytes (const std::vector<std::string>& arguments);

/** Whether the bytes are well-formed UTF-8 (no over-long forms, surrogates or
    values above U+10FFFF). */
bool isWellFormedUtf8 (const std::string& bytes);

/** A fresh folder under the system's temporary folder, deleted afterwards. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& folder() const noexcept { return root; }
    juce::File file (const juce::String& name) const { return root.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    /** Every file below the folder (relative path -> content), to prove a run changed nothing. */
    std::map<juce::String, std::string> snapshot() const;

private:
    juce::File root;
};

using Channels = std::vector<std::vector<float>>;

struct AudioData
{
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool usesFloat = false;
    juce::String formatName;
    Channels channels;

    std::size_t length() const { return channels.empty() ? 0 : channels.front().size(); }
};

/** The file as a strict JSON parser reads it: bytes that are not UTF-8, raw
    control characters in strings or anything else outside the grammar make it
    empty, with the parser's reason in error. */
std::optional<nlohmann::json> parseJsonStrictly (const juce::File& file, std::string& error);

/** Reads a WAV, AIFF or FLAC file completely; empty if it is not one. */
std::optional<AudioData> readAudio (const juce::File& file);

/** Writes channels in the format the extension names (.wav, .aiff, .flac);
    32 bits means float in WAV. */
bool writeAudio (const juce::File& file, const Channels& channels, double sampleRate, int bitsPerSample);

/** Writes a WAV file of 32-bit integer samples, which the framework's writer does not produce. */
bool writeWavInt32 (const juce::File& file, const std::vector<float>& samples, double sampleRate);

/** test::sine for a file, its length in seconds: faded in over 5 ms, so the
    file does not start with a step. */
std::vector<float> fadedSine (double hz, double sampleRate, double seconds, double amplitude);

std::vector<float> concatenate (std::vector<float> first, const std::vector<float>& second);

/** Number of positions where two signals differ by more than a tolerance (different lengths count as all). */
std::size_t countDifferences (const std::vector<float>& a, const std::vector<float>& b, float tolerance);

} // namespace korvane::test
