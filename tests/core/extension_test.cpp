/*
 * Pins the Shift-JIS aware name rules: which bytes lead a double-byte character, where a name's
 * extension starts, how extensions compare, and which names count as game files or stay inside the
 * working directory. Every check passes IsCp932LeadByte as the lead test, and a few pass a
 * function that never sees a lead, to show the same bytes read another way. A lead byte always
 * takes the byte after it into one character, so a second byte never acts as a dot, a '/', a '\'
 * or a ':'.
 */
#include <gtest/gtest.h>
#include "rules/extension.h"
#include "rules/file_name_check.h"

TEST(IsCp932LeadByte, CoversBothLeadRanges)
{
    int count = 0;
    for (int b = 0; b < 256; ++b)
        count += IsCp932LeadByte(static_cast<unsigned char>(b));
    // The two lead ranges are 0x81 to 0x9F (31 values) and 0xE0 to 0xFC (29 values); the single
    // checks below pin both ends of each.
    EXPECT_EQ(31 + 29, count);
    EXPECT_FALSE(IsCp932LeadByte(0x80));
    EXPECT_TRUE(IsCp932LeadByte(0x81));
    EXPECT_TRUE(IsCp932LeadByte(0x9F));
    // 0xA0 to 0xDF lie between the ranges and lead nothing.
    EXPECT_FALSE(IsCp932LeadByte(0xA0));
    EXPECT_FALSE(IsCp932LeadByte(0xDF));
    EXPECT_TRUE(IsCp932LeadByte(0xE0));
    EXPECT_TRUE(IsCp932LeadByte(0xFC));
    EXPECT_FALSE(IsCp932LeadByte(0xFD));
}

TEST(NameExtension, IsTheLastDotOfTheLastComponent)
{
    EXPECT_EQ(".EXE", NameExtension("Game.EXE", IsCp932LeadByte));
    EXPECT_EQ(".gz", NameExtension("a.tar.gz", IsCp932LeadByte));
    EXPECT_EQ(".exe", NameExtension(".exe", IsCp932LeadByte));
    EXPECT_EQ(".", NameExtension("a.", IsCp932LeadByte));
    EXPECT_EQ("", NameExtension("dll", IsCp932LeadByte));
    // A dot before the last separator belongs to a folder, so a last component without a dot has
    // no extension.
    EXPECT_EQ("", NameExtension("dir.exe/file", IsCp932LeadByte));
    EXPECT_EQ("", NameExtension("dir.exe\\file", IsCp932LeadByte));
    EXPECT_EQ(".dll", NameExtension("data\\sub/x.dll", IsCp932LeadByte));
    // The drive colon also ends a component: "C:" leaves nothing after it, while "C:x.exe" still
    // yields ".exe".
    EXPECT_EQ("", NameExtension("C:", IsCp932LeadByte));
    EXPECT_EQ(".exe", NameExtension("C:x.exe", IsCp932LeadByte));
    EXPECT_EQ("", NameExtension("", IsCp932LeadByte));
}

TEST(NameExtension, NeverTakesASecondByteForASeparatorOrDot)
{
    // 0x95 0x5C is one kanji whose second byte is '\'.
    EXPECT_EQ(".exe\x95\x5C", NameExtension("a.exe\x95\x5C", IsCp932LeadByte));
    // The 0x5C inside the kanji is not a separator, so the dot after the character still starts
    // the extension.
    EXPECT_EQ(".dll", NameExtension("\x95\x5C.dll", IsCp932LeadByte));
    EXPECT_EQ(".exe\x95\x5C" "b", NameExtension("a.exe\x95\x5C" "b", IsCp932LeadByte));
    // Read byte by byte the same name has a separator after the dot.
    EXPECT_EQ("", NameExtension("a.exe\x95\x5C" "b", [](unsigned char) { return false; }));
    // A lead byte before a '.' swallows it.
    EXPECT_EQ(".a\x81.b", NameExtension("x.a\x81.b", IsCp932LeadByte));
    // A lead byte at the very end stands alone.
    EXPECT_EQ(".exe\x81", NameExtension("x.exe\x81", IsCp932LeadByte));
}

TEST(ExtensionEqualsIgnoringCase, FoldsAsciiLettersOnly)
{
    EXPECT_TRUE(ExtensionEqualsIgnoringCase(".EXE", ".exe", IsCp932LeadByte));
    EXPECT_TRUE(ExtensionEqualsIgnoringCase(".Dll", ".dll", IsCp932LeadByte));
    EXPECT_FALSE(ExtensionEqualsIgnoringCase(".ex", ".exe", IsCp932LeadByte));
    EXPECT_FALSE(ExtensionEqualsIgnoringCase(".exe ", ".exe", IsCp932LeadByte));
    EXPECT_FALSE(ExtensionEqualsIgnoringCase("", ".exe", IsCp932LeadByte));
    // 0xC5 lies between the lead ranges, so it stands alone; it is no ASCII letter and never folds
    // to 'e'.
    EXPECT_FALSE(ExtensionEqualsIgnoringCase(".ex\xC5", ".exe", IsCp932LeadByte));
    // '@' and '`' sit next to the letters but are no letters.
    EXPECT_FALSE(ExtensionEqualsIgnoringCase(".@", ".`", IsCp932LeadByte));
    // A double-byte character is one unit and never equals ASCII bytes.
    EXPECT_FALSE(ExtensionEqualsIgnoringCase(".\x82\x65xe", ".exe", IsCp932LeadByte));
    // Four bytes like ".exe" and ending in 'x', but lead byte 0x82 takes that 'x' into its
    // character, so the units differ.
    EXPECT_FALSE(ExtensionEqualsIgnoringCase(".e\x82\x78", ".exe", IsCp932LeadByte));
    // Two identical double-byte characters compare equal unit for unit.
    EXPECT_TRUE(ExtensionEqualsIgnoringCase(".\x95\x5C", ".\x95\x5C", IsCp932LeadByte));
}

TEST(IsGameFileName, AcceptsExeAndDllInAnyCase)
{
    for (const char* name : {"Game.EXE", "x.Dll", ".exe", "data/x.dll", "\x95\x5C.exe"})
        EXPECT_TRUE(IsGameFileName(name, IsCp932LeadByte)) << name;
    // "x\x81.exe" loses its only dot to the lead byte, and "x.exe\x95\x5C" has an extension that
    // runs past "exe", so neither ends in .exe or .dll.
    for (const char* name : {"readme.txt", "dll", "dir.exe/file", "x.exe.gz", "x.exe\x95\x5C",
                             "x\x81.exe", "x.e\x82\x78", ""})
        EXPECT_FALSE(IsGameFileName(name, IsCp932LeadByte)) << name;
}

TEST(IsSafeFileName, RefusesNamesThatLeaveTheWorkingDirectory)
{
    // Refused: ".." with either separator, drive-relative and drive-absolute names, rooted and UNC
    // names, any other colon, the empty name, and the components "..." and ".. ".
    for (const char* name : {"../x.exe", "..\\x.dll", "a/../../x.exe", "a\\..", "..",
                             "C:x.exe", "C:\\x.exe", "/x.exe", "\\x.exe", "\\\\host\\x.exe",
                             "a:b.exe", "x.exe:stream", "", ".../x.exe", ".. /x.exe"})
        EXPECT_FALSE(IsSafeFileName(name, IsCp932LeadByte)) << name;
    // The length 11 keeps the NUL and the "/../y" after it, so the check has to look past an
    // embedded NUL.
    EXPECT_FALSE(IsSafeFileName(std::string("x.exe\0/../y", 11), IsCp932LeadByte));
}

TEST(IsSafeFileName, AllowsRelativeNamesWithSubfolders)
{
    // Dots inside a component are allowed, only the refused forms above leave, and "./" stays
    // where it is.
    for (const char* name : {"x.exe", "data/x.dll", "data\\sub\\x.dll", "a..b.exe", "..a.exe",
                             "a../x.exe", "./x.exe", "\x95\x5C.exe", "\x95\x5C\\x.exe"})
        EXPECT_TRUE(IsSafeFileName(name, IsCp932LeadByte)) << name;
}

TEST(IsSafeFileName, NeverTakesASecondByteForASeparator)
{
    // With the kanji 0x95 0x5C read as one character there is no ".." component.
    EXPECT_TRUE(IsSafeFileName("\x95\x5C../x.exe", IsCp932LeadByte));
    // Read byte by byte, 0x5C is a separator, so ".." becomes a component of its own.
    EXPECT_FALSE(IsSafeFileName("\x95\x5C../x.exe", [](unsigned char) { return false; }));
    // Here a real backslash follows the kanji, so the ".." component is there whichever way the
    // name is read.
    EXPECT_FALSE(IsSafeFileName("\x95\x5C\\..\\x.exe", IsCp932LeadByte));
    // A lead byte before a byte that can't end a character hides nothing either.
    for (const char* name : {"\x81/../x.exe", "a\x81\\..\\..\\x.exe", "\x81..\x81/x.exe", "x\x81 .exe"})
        EXPECT_FALSE(IsSafeFileName(name, IsCp932LeadByte)) << name;
}
