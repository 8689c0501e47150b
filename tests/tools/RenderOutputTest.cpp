// Staged files: a render's files replace their targets all together or not at all.
#include "RenderTestSupport.h"

#include <RenderOutput.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace korvane::test
{
namespace
{
bool stage (render::StagedFiles& staged, const juce::File& target, const char* text)
{
    juce::String error;
    auto* stream = staged.add (target, error);
    return stream != nullptr && stream->writeText (text, false, false, nullptr);
}

TEST (RenderBadInputStagedFiles, ReplaceEveryTargetOrPutBackTheOnesAlreadyReplaced)
{
    struct Case
    {
        const char* name;
        bool secondIsAFolder; // a folder with something in it cannot be replaced by a file
        bool expectCommitted;
    };

    for (const auto& c : { Case { "all replaceable", false, true }, Case { "second not replaceable", true, false } })
    {
        TemporaryFolder temp;
        temp.file ("first.txt").replaceWithText ("old first");

        if (c.secondIsAFolder)
            temp.file ("second").getChildFile ("inside.txt").create();

        const auto before = temp.snapshot();

        {
            render::StagedFiles staged;
            ASSERT_TRUE (stage (staged, temp.file ("first.txt"), "new first")) << c.name;
            ASSERT_TRUE (stage (staged, temp.file ("second"), "new second")) << c.name;

            juce::String error;
            EXPECT_EQ (staged.commit (error), c.expectCommitted) << c.name << ": " << error;

            if (! c.expectCommitted)
            {
                EXPECT_TRUE (error.contains ("second")) << error;
            }
        }

        if (c.expectCommitted)
        {
            EXPECT_EQ (temp.file ("first.txt").loadFileAsString(), "new first");
            EXPECT_EQ (temp.file ("second").loadFileAsString(), "new second");
            EXPECT_EQ (temp.snapshot().size(), 2u) << "temporaries or backups left behind";
        }
        else
        {
            EXPECT_TRUE (temp.snapshot() == before) << c.name << ": the folder changed";
        }
    }
}

/** A move the file system refuses: the nth move into (or out of) the file
    with this name. Root moves files through any permission, so the refusal is
    made here, in the one place every move of the staged files goes through. */
struct RefusedMove
{
    enum Direction { into, outOf };
    Direction direction;
    const char* name;
    int nth; // 1 = the first such move
};

/** The real rename, except for the refused moves. */
render::StagedFiles::Rename refusing (std::vector<RefusedMove> refused)
{
    auto counts = std::make_shared<std::map<std::pair<int, juce::String>, int>>();

    return [refused, counts] (const juce::File& from, const juce::File& to, juce::String& error)
    {
        const auto intoCount = ++(*counts)[{ RefusedMove::into, to.getFileName() }];
        const auto outOfCount = ++(*counts)[{ RefusedMove::outOf, from.getFileName() }];

        for (const auto& r : refused)
        {
            const auto matches = r.direction == RefusedMove::into ? (to.getFileName() == r.name && intoCount == r.nth)
                                                                   : (from.getFileName() == r.name && outOfCount == r.nth);

            if (matches)
            {
                error = "refused by the test";
                return false;
            }
        }

        return render::renameFile (from, to, error);
    };
}

TEST (RenderBadInputStagedFiles, AFailedCommitNeverLosesAnExistingFile)
{
    struct Case
    {
        const char* name;
        std::vector<RefusedMove> refused;
        bool folderUnchanged; // otherwise an original is kept elsewhere, and the error says where
    };

    // Moves in a commit of first.txt and second.txt, both existing: first.txt
    // out to its backup, the new first.txt in, the same for second.txt; on a
    // failure, each backup back in over the new file.
    const Case cases[] {
        { "the new second cannot move in: both put back", { { RefusedMove::into, "second.txt", 1 } }, true },
        { "the first cannot step aside: nothing moves", { { RefusedMove::outOf, "first.txt", 1 } }, true },
        { "the original first cannot go back: it is kept",
          { { RefusedMove::into, "second.txt", 1 }, { RefusedMove::into, "first.txt", 2 } }, false },
        { "neither original can go back: both are kept",
          { { RefusedMove::into, "second.txt", 1 }, { RefusedMove::into, "first.txt", 2 }, { RefusedMove::into, "second.txt", 2 } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const std::map<juce::String, std::string> originals { { "first.txt", "old first" }, { "second.txt", "old second" } };

        for (const auto& [name, content] : originals)
            temp.file (name).replaceWithText (content);

        const auto before = temp.snapshot();
        juce::String error;

        {
            render::StagedFiles staged (refusing (c.refused));
            ASSERT_TRUE (stage (staged, temp.file ("first.txt"), "new first"));
            ASSERT_TRUE (stage (staged, temp.file ("second.txt"), "new second"));
            EXPECT_FALSE (staged.commit (error));
        }

        EXPECT_TRUE (error.contains ("refused by the test")) << error;
        const auto after = temp.snapshot();

        if (c.folderUnchanged)
        {
            EXPECT_TRUE (after == before) << "the folder changed; error: " << error;
            continue;
        }

        // Every original is still on disk: under its own name, or under a
        // name the error gives. Nothing but originals is left behind.
        for (const auto& [name, content] : originals)
        {
            if (after.count (name) > 0 && after.at (name) == content)
                continue;

            const auto kept = std::find_if (after.begin(), after.end(), [&] (const auto& entry) { return entry.second == content; });

            if (kept == after.end())
            {
                ADD_FAILURE() << name << " was lost; error: " << error;
                continue;
            }

            EXPECT_TRUE (error.contains (temp.file (kept->first).getFullPathName())) << "the error does not say where " << name << " is kept: " << error;
            EXPECT_TRUE (error.contains (name)) << error;
        }

        EXPECT_EQ (after.size(), originals.size()) << "temporaries left behind";
    }
}
} // namespace
} // namespace korvane::test
