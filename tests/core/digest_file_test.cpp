/*
 * Round-trips a DigestFile through DigestFileText and ParseDigestFile, then feeds ParseDigestFile
 * malformed texts and checks FullCheckDue and FileIndexChangesOnReplace on edge values. Each entry
 * line is fixed-width lower-case hex fields, each followed by one space, then the name and LF.
 */
#include <gtest/gtest.h>
#include "update/digest_cache/digest_file.h"

TEST(DigestFile, ReadsBackWhatItWritesAndRefusesAnyMalformedLine)
{
    const std::string head = "korvan-digests 1\nfull-check 01d9f0c1a2b3c4d5\n";
    const std::string line = "0123456789abcdef0123456789abcdef fedcba9876543210 0000000000000001 a1b2c3d4 0000000000fe0001 ";
    DigestFile file, read;
    file.fullCheckTime = 0x01d9f0c1a2b3c4d5ull;
    file.entries["sub dir/\x94\x5c x.exe"] = {line.substr(0, 32), {0xfedcba9876543210ull, 1, 0xa1b2c3d4u, 0xfe0001}};
    file.entries["bad\nname.exe"] = {line.substr(0, 32), {}};  // left out: it would not read back
    // The text holds the head and a single entry line, the four numbers printed as 16, 16, 8 and
    // 16 hex digits; the name holding an LF is written nowhere.
    ASSERT_EQ(head + line + "sub dir/\x94\x5c x.exe\n", DigestFileText(file));
    ASSERT_EQ(0, ParseDigestFile(DigestFileText(file), &read));
    file.entries.erase("bad\nname.exe");
    EXPECT_TRUE(read.fullCheckTime == file.fullCheckTime && read.entries == file.entries);

    std::string upper = line;
    upper[40] = 'A';
    // Refused: a header cut inside its second line, a last line without LF, a CRLF ending, an
    // empty name, an upper-case digit inside the second field (byte 40), a line one byte short, a
    // name listed twice, and version 2.
    for (const std::string& bad : {head.substr(0, 44), head + line + "a.exe", head + line + "a.exe\r\n", head + line + "\n",
                                   head + upper + "a.exe\n", head + line.substr(1) + "a.exe\n",
                                   head + line + "a.exe\n" + line + "a.exe\n", "korvan-digests 2" + head.substr(16)})
        EXPECT_EQ(1, ParseDigestFile(bad, &read)) << bad;
    // read still holds the one entry from the good parse above, so a refused parse leaves its
    // output alone.
    EXPECT_EQ(1u, read.entries.size());
    // The bound is strict: a gap of exactly 25920000000000 is not due and one more is; a first
    // argument above the second is due at once.
    EXPECT_TRUE(FullCheckDue(1, 0) && FullCheckDue(0, 25920000000001ull) && !FullCheckDue(0, 25920000000000ull));
    // Entries answer only where a replaced file gets a new index.
    for (const char* system : {"NTFS", "ReFS"})
        EXPECT_TRUE(FileIndexChangesOnReplace(system));
    for (const char* system : {"FAT", "FAT32", "exFAT", "NTFS-3G", "CDFS", ""})
        EXPECT_FALSE(FileIndexChangesOnReplace(system)) << system;
}
