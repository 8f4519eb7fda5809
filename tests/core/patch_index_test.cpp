/*
 * Round-trips patch entries through PatchIndexText and ParsePatchIndex, checks that FindPatch
 * matches only on every field of the base, and checks the patch file name. A parameterized suite
 * then feeds malformed indexes and expects a refusal that names a line and leaves the output
 * vector untouched.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "rules/patch_index.h"

static const std::string A(32, 'a'), B(32, 'b');

TEST(PatchIndex, ReadsBackWhatItWritesAndFindsOnlyTheExactBase)
{
    const std::vector<PatchEntry> entries = {
        {"engine.dll", A, B, 1500248},
        {"sub dir/\x94\xc5 x.EXE", B, A, 0},
        {"engine.dll", A, std::string(31, 'c') + "d", 9223372036854775807ull},
    };
    const std::string text = PatchIndexText(entries);
    // The header is 17 bytes, and the first entry line is 86: two 32-digit sums, single spaces,
    // "1500248", two spaces, the name and LF.
    EXPECT_EQ("# korvan patches\n" + A + " " + B + " 1500248  engine.dll\n", text.substr(0, 17 + 76 + 10));
    std::vector<PatchEntry> read;
    ASSERT_EQ(0, ParsePatchIndex(text, &read));
    ASSERT_EQ(3u, read.size());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_TRUE(read[i].name == entries[i].name && read[i].newMd5 == entries[i].newMd5 &&
                    read[i].oldMd5 == entries[i].oldMd5 && read[i].oldSize == entries[i].oldSize) << i;

    EXPECT_EQ(&read[0], FindPatch(read, "engine.dll", A, B, 1500248));
    EXPECT_EQ(nullptr, FindPatch(read, "engine.dll", A, B, 1500247));     // the size is part of the base
    EXPECT_EQ(nullptr, FindPatch(read, "engine.dll", B, B, 1500248));     // a patch to another version
    EXPECT_EQ(nullptr, FindPatch(read, "ENGINE.dll", A, B, 1500248));     // names are bytes
    EXPECT_EQ("engine.dll." + B + ".zst", PatchFileName("engine.dll", B));
    // A header with no entries is a well-formed empty index.
    ASSERT_EQ(0, ParsePatchIndex("# korvan patches\n", &read));
    EXPECT_TRUE(read.empty());
}

class MalformedPatchIndex : public testing::TestWithParam<std::string> {};

TEST_P(MalformedPatchIndex, IsRefusedWithTheLineAndLeavesTheResultAlone)
{
    // read starts with one element, so a parse that touched it on refusal would change its size.
    std::vector<PatchEntry> read(1);
    std::string why;
    EXPECT_EQ(1, ParsePatchIndex(GetParam(), &read, &why));
    // The reason begins with "line ", which points to where the text is wrong.
    EXPECT_EQ(0u, why.find("line ")) << why;
    EXPECT_EQ(1u, read.size());
}

static const std::string H = "# korvan patches\n";

INSTANTIATE_TEST_SUITE_P(PatchIndex, MalformedPatchIndex, testing::Values(
    std::string(""), std::string("# korvan patches"), "# korvan patches \n", "# korvan patches\r\n",
    A + " " + B + " 1  a.exe\n",                                // no first line
    H + A + " " + B + " 1  a.exe",                              // no LF
    H + A + " " + B + " 1  a.exe\r\n",
    H + A + " " + A + " 1  a.exe\n",                            // into itself
    H + A + " " + B + " 01  a.exe\n", H + A + " " + B + " -1  a.exe\n", H + A + " " + B + "  a.exe\n",
    H + A + " " + B + " 9223372036854775808  a.exe\n", H + A + " " + B + " 99999999999999999999  a.exe\n",
    H + A + " " + B + " 1 a.exe\n", H + A + "  " + B + " 1  a.exe\n", H + A + " " + B + " 1\n",
    H + std::string(31, 'a') + "A " + B + " 1  a.exe\n", H + A + " " + B.substr(1) + " 1  a.exe\n",
    H + A + " " + B + " 1  a.txt\n", H + A + " " + B + " 1  ../a.exe\n", H + A + " " + B + " 1  c:a.exe\n",
    H + A + " " + B + " 1  \\a.exe\n", H + A + " " + B + " 1  \x81\x2f..\\a.exe\n",
    H + A + " " + B + " 1  a.exe\n" + A + " " + B + " 2  a.exe\n"));   // the same base twice
