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

/** Renames a file, replacing the destination in one step where it exists;
    on failure says why in error. */
bool renameFile (const juce::File& from, const juce::File& to, juce::String& error);

/** Files written under temporary names beside their targets. commit() moves
    them into place together: if any of them cannot be moved, the ones
    already moved are put back, so either every target is replaced or none
    is. An existing target that cannot be put back is never deleted: it stays
    under its backup name, which the error names. Whatever else is not
    committed is deleted when this goes. */
class StagedFiles
{
public:
    using Rename = std::function<bool (const juce::File& from, const juce::File& to, juce::String& error)>;

    /** rename moves the files; another one lets a test make a move fail. */
    explicit StagedFiles (Rename rename = renameFile);
    ~StagedFiles();

    /** A stream onto a new temporary file for the target, or nullptr with
        the reason in error. Opened at once, so an unwritable place is found
        before any work is done. */
    juce::OutputStream* add (const juce::File& target, juce::String& error);

    /** Flushes and closes every file, then moves them all into place. */
    bool commit (juce::String& error);

private:
    struct Entry;
    void rollBack (juce::String& error);

    Rename rename;
    std::vector<std::unique_ptr<Entry>> entries;
};

/** One file through StagedFiles: written by `write` and moved into place
    only when it succeeded. */
bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write, juce::String& error);

} // namespace korvane::render
