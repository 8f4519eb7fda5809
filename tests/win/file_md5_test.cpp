/*
 * These tests check FileMd5 against known MD5 values and against Md5OfBytes across many file
 * sizes. They also check that it returns 32 zeros whenever the file cannot be opened as it needs.
 * Each test writes its files into a fresh WorkFolder and reads them back by relative or full path.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "rules/md5.h"
#include "tests/support/work_folder.h"
#include "update/file_md5.h"

namespace {

// 32 zeros, the value FileMd5 gives for a file it cannot read.
const std::string kZeros(32, '0');

}  // namespace

TEST(FileMd5, EmptyFileGivesTheMd5OfNothing)
{
    WorkFolder folder;
    ASSERT_TRUE(WriteFileBytes("empty.dll", ""));
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", FileMd5("empty.dll"));
}

TEST(FileMd5, GivesTheRfc1321ValuesForFilesOfTheTestStrings)
{
    WorkFolder folder;
    ASSERT_TRUE(WriteFileBytes("abc.exe", "abc"));
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", FileMd5("abc.exe"));
    ASSERT_TRUE(WriteFileBytes("digits.exe", "1234567890123456789012345678901234567890"
                                             "1234567890123456789012345678901234567890"));
    EXPECT_EQ("57edf4a22be3c955ac49da2e2107b67a", FileMd5("digits.exe"));
    // A full path gives the same digest as the relative name.
    EXPECT_EQ("57edf4a22be3c955ac49da2e2107b67a", FileMd5((folder.path + "digits.exe").c_str()));
}

TEST(FileMd5, AgreesWithOneShotMd5AcrossReadBlocks)
{
    WorkFolder folder;
    // The sizes straddle the 64-byte MD5 block and multiples of 1024, so bytes split across reads
    // must hash as one run.
    for (size_t size : {1, 63, 64, 1023, 1024, 1025, 2048, 2049, 100000}) {
        const std::string data = PatternBytes(size);
        ASSERT_TRUE(WriteFileBytes("x.dll", data));
        EXPECT_EQ(Md5OfBytes(data.data(), data.size()), FileMd5("x.dll")) << size << " bytes";
    }
}

TEST(FileMd5, GivesZerosForWhatCannotBeOpened)
{
    WorkFolder folder;
    EXPECT_EQ(kZeros, FileMd5("missing.exe"));
    ASSERT_TRUE(CreateDirectoryA("folder.dll", NULL));
    EXPECT_EQ(kZeros, FileMd5("folder.dll"));
    // An empty name is treated like a missing file.
    EXPECT_EQ(kZeros, FileMd5(""));
}

TEST(FileMd5, GivesZerosWhileAnotherHandleRefusesReadSharingOrWrites)
{
    WorkFolder folder;
    ASSERT_TRUE(WriteFileBytes("held.exe", "abc"));

    HANDLE exclusive = CreateFileA("held.exe", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, exclusive);
    EXPECT_EQ(kZeros, FileMd5("held.exe"));
    CloseHandle(exclusive);

    // A writer that shares everything still conflicts: the open shares with readers only.
    HANDLE writer = CreateFileA("held.exe", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(kZeros, FileMd5("held.exe"));
    CloseHandle(writer);

    // A reader that shares reading only is accepted, so FileMd5's open asks for no write access.
    HANDLE reader = CreateFileA("held.exe", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", FileMd5("held.exe"));
    CloseHandle(reader);
}
