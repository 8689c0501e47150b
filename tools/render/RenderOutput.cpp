#include "RenderOutput.h"

#include <filesystem>
#include <iostream>
#include <system_error>

namespace korvane::render
{
namespace
{
int defaultQualityIndex (juce::AudioFormat& format)
{
    const auto options = format.getQualityOptions();

    for (int i = 0; i < options.size(); ++i)
        if (options[i].containsIgnoreCase ("default"))
            return i;

    return 0;
}

std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::path (file.getFullPathName().toStdString());
}

/** Renames, replacing the destination in one step where it exists. */
bool rename (const juce::File& from, const juce::File& to, juce::String& error)
{
    std::error_code code;
    std::filesystem::rename (pathOf (from), pathOf (to), code);

    if (code)
        error = juce::String (code.message());

    return ! code;
}
} // namespace

ProgressBar::ProgressBar (const juce::String& labelToShow, bool enabled) : label (labelToShow), active (enabled) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (double fraction)
{
    if (! active)
        return;

    const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0));

    if (percent == shownPercent)
        return;

    shownPercent = percent;
    constexpr int width = 30;
    const auto filled = percent * width / 100;
    std::cerr << "\r" << label << " [" << std::string ((std::size_t) filled, '#')
              << std::string ((std::size_t) (width - filled), ' ') << "] " << percent << "%" << std::flush;
}

void ProgressBar::finish()
{
    if (active && shownPercent >= 0)
        std::cerr << "\r" << std::string ((std::size_t) label.length() + 40, ' ') << "\r" << std::flush;

    active = false;
}

std::unique_ptr<juce::AudioFormatWriter> createMonoWriter (juce::AudioFormat& format, juce::OutputStream& stream,
                                                           double sampleRate, int bitsPerSample)
{
    struct NonOwningStream final : juce::OutputStream
    {
        explicit NonOwningStream (juce::OutputStream& s) : target (s) {}
        void flush() override { target.flush(); }
        bool setPosition (juce::int64 p) override { return target.setPosition (p); }
        juce::int64 getPosition() override { return target.getPosition(); }
        bool write (const void* data, size_t bytes) override { return target.write (data, bytes); }
        juce::OutputStream& target;
    };

    auto proxy = std::make_unique<NonOwningStream> (stream);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (proxy.get(), sampleRate, 1u, bitsPerSample, {},
                                                                             defaultQualityIndex (format)));

    if (writer != nullptr)
        proxy.release(); // now the writer's

    return writer;
}

struct StagedFiles::Entry
{
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::FileOutputStream> stream;
    juce::TemporaryFile backup; // where an existing target waits while the others move
    bool movedAside = false;
    bool replaced = false;

    explicit Entry (const juce::File& file) : target (file), temporary (file), backup (file) {}
};

StagedFiles::StagedFiles() = default;

StagedFiles::~StagedFiles() = default; // the temporaries delete their files

juce::OutputStream* StagedFiles::add (const juce::File& target, juce::String& error)
{
    auto entry = std::make_unique<Entry> (target);
    entry->stream = std::make_unique<juce::FileOutputStream> (entry->temporary.getFile());

    if (entry->stream->failedToOpen())
    {
        error = "cannot write in " + target.getParentDirectory().getFullPathName() + ": " + entry->stream->getStatus().getErrorMessage();
        return nullptr;
    }

    entries.push_back (std::move (entry));
    return entries.back()->stream.get();
}

bool StagedFiles::commit (juce::String& error)
{
    for (auto& entry : entries)
    {
        entry->stream->flush();
        const auto status = entry->stream->getStatus();
        entry->stream.reset();

        if (status.failed())
        {
            error = "writing " + entry->target.getFileName() + " failed: " + status.getErrorMessage();
            return false;
        }
    }

    // Existing targets step aside first, so that a failed move further on can
    // put every one of them back as it was.
    auto rollBack = [this]
    {
        juce::String ignored;

        for (auto& entry : entries)
        {
            if (entry->replaced)
                rename (entry->target, entry->temporary.getFile(), ignored);

            if (entry->movedAside)
                rename (entry->backup.getFile(), entry->target, ignored);

            entry->replaced = entry->movedAside = false;
        }
    };

    for (auto& entry : entries)
    {
        if (entry->target.existsAsFile() || entry->target.isSymbolicLink())
        {
            if (! rename (entry->target, entry->backup.getFile(), error))
            {
                error = "could not replace " + entry->target.getFullPathName() + ": " + error;
                rollBack();
                return false;
            }

            entry->movedAside = true;
        }

        if (! rename (entry->temporary.getFile(), entry->target, error))
        {
            error = "could not move the finished " + entry->target.getFileName() + " into place: " + error;
            rollBack();
            return false;
        }

        entry->replaced = true;
    }

    return true; // the backups are deleted with the entries
}

bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write, juce::String& error)
{
    StagedFiles staged;
    auto* stream = staged.add (target, error);

    if (stream == nullptr)
        return false;

    if (! write (*stream))
    {
        if (error.isEmpty())
            error = "writing failed";

        return false;
    }

    return staged.commit (error);
}

} // namespace korvane::render
