// Applying zstd patches: exactly the new file from the right old one, and a
// plain refusal (never a crash or a half answer) for anything else.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "common/scoped_win.h"
#include "rules/md5.h"
#include "rules/patch_index.h"
#include "tests/support/scripted_server.h"
#include "tests/support/work_folder.h"
#include "update/base_url.h"
#include "update/patches/zstd_patch.h"
#include "update/patches/zstd_patches.h"
#include "update/plain_release.h"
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

// Creates the file at path with size bytes, sparse where the file system allows.
static bool WriteSizedFile(const char* path, uint64_t size)
{
    FileHandle file(CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    return file.IsOpen() && SetFilePointerEx(file.handle, end, NULL, FILE_BEGIN) && SetEndOfFile(file.handle);
}

// A file too large to map is offered no patch, so none is downloaded to be
// thrown away; one at the cap still is. The index is asked for once.
TEST(ZstdPatches, OffersNoPatchForALocalFileAboveTheCap)
{
    WorkFolder work;
    ScriptedServer server;
    BaseUrl = server.Url("/files/");
    const std::string newMd5 = Md5OfBytes(New.data(), New.size()), oldMd5 = Md5OfBytes("any old", 7);
    ASSERT_TRUE(WriteSizedFile("at.exe", PatchFileCap) && WriteSizedFile("above.exe", PatchFileCap + 1));
    server.Add(HttpResponse("200 OK", PatchIndexText({{"above.exe", newMd5, oldMd5, PatchFileCap + 1},
                                                      {"at.exe", newMd5, oldMd5, PatchFileCap}})));
    PlainRelease release;
    ZstdPatches patches;

    EXPECT_EQ("", patches.PatchFor(release, "above.exe", newMd5, oldMd5));
    EXPECT_EQ(PatchFileName("at.exe", oldMd5), patches.PatchFor(release, "at.exe", newMd5, oldMd5));
    EXPECT_EQ("", patches.PatchFor(release, "above.exe", newMd5, oldMd5));
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ(0u, server.Requests()[0].find("GET /files/patches.txt "));
    BaseUrl.clear();
}
