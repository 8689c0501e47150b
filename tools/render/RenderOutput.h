#pragma once

// Writing a render's files: the progress bar, the audio writer, and files
// staged under temporary names that replace their targets all together or
// not at all.

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

namespace korvane::render
{

/** A one-line bar on stderr, redrawn only when the percentage changes, and
    wiped when it goes. */
class ProgressBar
{
public:
    ProgressBar (const juce::String& labelToShow, bool enabled);
    ~ProgressBar();

    void update (double fraction);
    void finish();

private:
    juce::String label;
    bool active;
    int shownPercent = -1;
};

/** A mono writer onto a stream the writer does not own (the staged file owns it). */
std::unique_ptr<juce::AudioFormatWriter> createMonoWriter (juce::AudioFormat& format, juce::OutputStream& stream,
                                                           double sampleRate, int bitsPerSample);

/** Files written under temporary names beside their targets. commit() moves
    them into place together: if any of them cannot be moved, the ones
    already moved are put back, so either every target is replaced or none
    is. Whatever is not committed is deleted when this goes. */
class StagedFiles
{
public:
    StagedFiles();
    ~StagedFiles();

    /** A stream onto a new temporary file for the target, or nullptr with
        the reason in error. Opened at once, so an unwritable place is found
        before any work is done. */
    juce::OutputStream* add (const juce::File& target, juce::String& error);

    /** Flushes and closes every file, then moves them all into place. */
    bool commit (juce::String& error);

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> entries;
};

/** One file through StagedFiles: written by `write` and moved into place
    only when it succeeded. */
bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write, juce::String& error);

} // namespace korvane::render
