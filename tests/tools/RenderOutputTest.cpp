// Staged files: a render's files replace their targets all together or not at all.
#include "RenderTestSupport.h"

#include <RenderOutput.h>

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
} // namespace
} // namespace korvane::test
