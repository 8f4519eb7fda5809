// Patches between two versions of a file: made, decoded back, and refused
// when damaged, cut short, followed by other bytes or larger than allowed.
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "publish/patch_make.h"
#include "rules/md5.h"

namespace {

// mt19937 is deterministic, so a seed always gives the same bytes. Each byte is the low 8 bits of
// one draw.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = (char)(random() & 0xff);
    return bytes;
}

}  // namespace

TEST(PatchMake, ASmallEditGivesASmallPatchThatDecodesToTheNewVersion)
{
    // A megabyte of random bytes hardly compresses, so a patch under 1000 bytes shows it draws on
    // the old version. The edits are 5 bytes replaced at offset 1000 and 14 inserted at offset
    // 700000.
    std::string old = RandomBytes(1 << 20, 1), edited = old;
    edited.replace(1000, 5, "build");
    edited.insert(700000, "inserted bytes");
    std::string patch, md5;
    uint64_t size = 0;
    ASSERT_EQ(kPatchMade, MakePatch(old, edited, kPatchLevel, patch));
    EXPECT_LT(patch.size(), 1000u);
    ASSERT_EQ(kPatchDecoded, DecodePatch(old, patch, edited.size(), md5, size));
    EXPECT_EQ(Md5OfBytes(edited.data(), edited.size()), md5);
    EXPECT_EQ(edited.size(), size);

    // Against another old version, cut short, damaged, with bytes after it, or beyond the limit: refused.
    EXPECT_EQ(kPatchUndecodable, DecodePatch(RandomBytes(1 << 20, 2), patch, edited.size(), md5, size));
    EXPECT_EQ(kPatchUndecodable, DecodePatch(old, patch.substr(0, patch.size() - 1), edited.size(), md5, size));
    std::string damaged = patch;
    damaged[damaged.size() / 2] ^= 1;
    EXPECT_EQ(kPatchUndecodable, DecodePatch(old, damaged, edited.size(), md5, size));
    EXPECT_EQ(kPatchUndecodable, DecodePatch(old, patch + patch, edited.size(), md5, size));
    // The limit counts as inclusive: one byte under the new size is refused, while exactly the
    // size decodes.
    EXPECT_EQ(kPatchUndecodable, DecodePatch(old, patch, edited.size() - 1, md5, size));
}

TEST(PatchMake, EmptyVersionsOnEitherSide)
{
    std::string patch, md5;
    // size starts at 1, so decoding to an empty version must set it to 0.
    uint64_t size = 1;
    for (const auto& pair : {std::make_pair(std::string(), std::string("new")), std::make_pair(std::string("old"), std::string())}) {
        ASSERT_EQ(kPatchMade, MakePatch(pair.first, pair.second, kPatchLevel, patch));
        ASSERT_EQ(kPatchDecoded, DecodePatch(pair.first, patch, 100, md5, size));
        EXPECT_EQ(Md5OfBytes(pair.second.data(), pair.second.size()), md5);
        EXPECT_EQ(pair.second.size(), size);
    }
}

TEST(PatchMake, TheWindowCoversTheLargerFileUpToTheDecodersLimit)
{
    // The log comes from the larger of the two sizes and is at least 10. 1<<20 bytes gives 20 and
    // one byte more gives 21, so it rounds up. It stops at kPatchWindowLogMax for any size from
    // kPatchFileLimit up.
    EXPECT_EQ(10, PatchWindowLog(0, 1));
    EXPECT_EQ(20, PatchWindowLog(1 << 20, 5));
    EXPECT_EQ(21, PatchWindowLog(5, (1 << 20) + 1));
    EXPECT_EQ(kPatchWindowLogMax, PatchWindowLog(kPatchFileLimit, 1));
    EXPECT_EQ(kPatchWindowLogMax, PatchWindowLog(1ull << 40, 1));
}
