// Applying zstd patches: exactly the new file from the right old one, and a
// plain refusal (never a crash or a half answer) for anything else.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "common/scoped_win.h"
#include "tests/support/work_folder.h"
#include "update/patches/zstd_patch.h"
#include "patch_fixture.h"

static const std::string Old(FixturePatch_old, sizeof FixturePatch_old);
static const std::string New(FixturePatch_new, sizeof FixturePatch_new);
static const std::string Patch(FixturePatch_patch, sizeof FixturePatch_patch);

// Applies patch bytes to a file holding old; returns the result and what the new file holds.
static int Apply(const std::string& patch, const std::string& old, std::string* result)
{
    if (!WriteFileBytes("patch", patch) || !WriteFileBytes("old", old) || !WriteFileBytes("new", ""))
        return -1;
    int applied;
    {
        FileHandle file(CreateFileA("patch", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
        applied = ApplyZstdPatch(file.handle, "old", "new");
    }
    ReadFileBytes("new", result);
    return applied;
}

TEST(ZstdPatch, DecodesExactlyTheNewFileFromTheOldOne)
{
    WorkFolder work;
    ASSERT_LT(Patch.size(), New.size() / 10);   // a patch, not a whole file
    std::string result;
    ASSERT_EQ(PatchApplied, Apply(Patch, Old, &result));
    EXPECT_TRUE(result == New);
    std::string old;
    EXPECT_TRUE(ReadFileBytes("old", &old) && old == Old);   // the reference is only read
}

TEST(ZstdPatch, RefusesWhatIsNotOneWholeFrameAgainstTheRightFile)
{
    WorkFolder work;
    std::string flipped = Patch, otherOld = Old, result;
    flipped[Patch.size() / 2] ^= 0x55;
    otherOld[3000] ^= 0x01;   // one bit of the reference: the frame's checksum fails
    const struct {
        const char* what;
        std::string patch, old;
    } cases[] = {
        {"one byte changed", flipped, Old},
        {"cut short", Patch.substr(0, Patch.size() - 5), Old},
        {"bytes after the frame", Patch + "x", Old},
        {"two frames", Patch + Patch, Old},
        {"empty", "", Old},
        {"not zstd", "PK\x03\x04 not a patch", Old},
        {"another old file", Patch, otherOld},
        {"no old file bytes", Patch, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatchDamaged, Apply(c.patch, c.old, &result)) << c.what;
}

TEST(ZstdPatch, ReportsFilesItCannotOpen)
{
    WorkFolder work;
    ASSERT_TRUE(WriteFileBytes("patch", Patch) && WriteFileBytes("new", ""));
    FileHandle file(CreateFileA("patch", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    EXPECT_EQ(PatchUnwritable, ApplyZstdPatch(file.handle, "missing", "new"));
    ASSERT_TRUE(WriteFileBytes("old", Old));
    EXPECT_EQ(PatchUnwritable, ApplyZstdPatch(file.handle, "old", "no-such-new"));
}
