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
} // namespace

bool renameFile (const juce::File& from, const juce::File& to, juce::String& error)
{
    std::error_code code;
    std::filesystem::rename (pathOf (from), pathOf (to), code);

    if (code)
        error = juce::String (code.message());

    return ! code;
}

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
    juce::File backup;        // where an existing target waits while the others move
    bool movedAside = false;  // the backup holds the existing target
    bool replaced = false;    // the target holds the new file
    bool keepBackup = false;  // the backup could not be put back: it is the user's only copy

    explicit Entry (const juce::File& file) : target (file), temporary (file) {}

    ~Entry()
    {
        // After a commit the backup holds the file just replaced; it goes,
        // unless it is the original that could not be put back.
        if (movedAside && ! keepBackup)
            backup.deleteFile();
    }
};

StagedFiles::StagedFiles (Rename renameFunction) : rename (std::move (renameFunction)) {}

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

void StagedFiles::rollBack (juce::String& error)
{
    for (auto& entry : entries)
    {
        juce::String why;

        if (entry->movedAside)
        {
            // The original goes straight back over the new file, in one step.
            if (rename (entry->backup, entry->target, why))
            {
                entry->movedAside = false;
            }
            else
            {
                // Never deleted: the backup is now the only copy of the
                // user's file, so it stays, and the user is told where.
                entry->keepBackup = true;
                error += "; " + entry->target.getFullPathName() + " could not be put back (" + why
                       + "): its previous content is kept in " + entry->backup.getFullPathName();

                if (entry->replaced)
                {
                    juce::String ignored;
                    rename (entry->target, entry->temporary.getFile(), ignored);
                }
            }
        }
        else if (entry->replaced && ! rename (entry->target, entry->temporary.getFile(), why))
        {
            error += "; the new " + entry->target.getFullPathName() + " could not be removed again (" + why + ")";
        }

        entry->replaced = false;
    }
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
    for (auto& entry : entries)
    {
        if (entry->target.existsAsFile() || entry->target.isSymbolicLink())
        {
            // Named when it is needed, so it replaces nothing, and named so a
            // user who finds it left behind knows what it is.
            entry->backup = entry->target.getParentDirectory().getNonexistentChildFile (
                entry->target.getFileNameWithoutExtension() + "_original", entry->target.getFileExtension(), false);

            if (! rename (entry->target, entry->backup, error))
            {
                error = "could not replace " + entry->target.getFullPathName() + ": " + error;
                rollBack (error);
                return false;
            }

            entry->movedAside = true;
        }

        if (! rename (entry->temporary.getFile(), entry->target, error))
        {
            error = "could not move the finished " + entry->target.getFileName() + " into place: " + error;
            rollBack (error);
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
