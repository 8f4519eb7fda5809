/*
 * Tests the reader and writer of a release statement. The text is a first line "# korvan release
 * N", then for each file a line of 64 lower-case hexadecimal digits, two spaces and the name,
 * followed by a line "# size <bytes>  <name>". A good text parses to the release number plus maps
 * of sums and sizes keyed by name, and ReleaseSumsText writes the same entries back as the same
 * text. A separate older reader also takes files that have no size line. A refused text returns 1,
 * leaves the result as it was, and can report the faulty line through a third argument.
 */
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "rules/release_sums.h"

// A and Hex are both well-formed sums, 64 lower-case hexadecimal digits each, but they differ, so
// each lookup can tell which sum it got.
static const std::string A(64, 'a');
static const std::string Hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The sum line and the size line of name.
static std::string Sized(const std::string& sum, const std::string& name, const std::string& size = "1")
{
    // Sized(A, "a") gives A + "  a\n# size 1  a\n", which is two lines, so every Sized call shifts
    // later line numbers by two.
    return sum + "  " + name + "\n# size " + size + "  " + name + "\n";
}

TEST(ReleaseSums, ReadsTheNumberAndEveryNameAsBytes)
{
    ReleaseSums sums;
    // Edge values: 4294967295 is the largest release, 9999999999999999999 fits in 64 bits, and
    // names with a space, a slash, non-ASCII bytes or a NUL are kept as plain bytes.
    const std::string text = "# korvan release 4294967295\n" + Sized(Hex, "md5.txt", "0") +
                             Sized(A, "sub dir/\x94\xc5 x.exe.gz", "9999999999999999999") +
                             Sized(A, std::string("n\0ul.gz", 7), "12");
    ASSERT_EQ(0, ParseReleaseSums(text, &sums));
    EXPECT_EQ(text, ReleaseSumsText(4294967295u, {{"md5.txt", Hex, 0}, {"sub dir/\x94\xc5 x.exe.gz", A,
                                                  9999999999999999999u}, {std::string("n\0ul.gz", 7), A, 12}}));
    EXPECT_EQ(4294967295u, sums.release);
    ASSERT_EQ(3u, sums.sums.size());
    EXPECT_EQ(Hex, sums.sums.at("md5.txt"));
    EXPECT_EQ(A, sums.sums.at("sub dir/\x94\xc5 x.exe.gz"));
    // The name with a NUL is kept whole at 7 bytes, so a lookup of its first byte alone finds
    // nothing.
    EXPECT_EQ(1u, sums.sums.count(std::string("n\0ul.gz", 7)));
    EXPECT_EQ(0u, sums.sums.count("n"));
    EXPECT_EQ(9999999999999999999u, sums.sizes.at("sub dir/\x94\xc5 x.exe.gz"));
    EXPECT_EQ(12u, sums.sizes.at(std::string("n\0ul.gz", 7)));

    // A statement written before sizes: refused, read only as an older one.
    const std::string older = "# korvan release 3\n" + A + "  a.gz\n" + Sized(Hex, "b.gz", "5");
    // The strict reader refuses because a.gz has no size line; the older reader then replaces the
    // three earlier entries with these two, and a.gz gets no size.
    EXPECT_EQ(1, ParseReleaseSums(older, &sums));
    ASSERT_EQ(0, ParseOlderReleaseSums(older, &sums));
    EXPECT_EQ(2u, sums.sums.size());
    EXPECT_EQ(0u, sums.sizes.count("a.gz"));
    EXPECT_EQ(5u, sums.sizes.at("b.gz"));

    // A statement that lists no files is valid, and release 0 is accepted.
    ASSERT_EQ(0, ParseReleaseSums("# korvan release 0\n", &sums));
    EXPECT_EQ(0u, sums.release);
    EXPECT_TRUE(sums.sums.empty());
}

class MalformedSums : public testing::TestWithParam<std::string> {};

TEST_P(MalformedSums, AreRefusedAndLeaveTheResultAlone)
{
    ReleaseSums sums;
    // The preset release shows that a refused parse writes nothing.
    sums.release = 7;
    EXPECT_EQ(1, ParseReleaseSums(GetParam(), &sums));
    EXPECT_EQ(7u, sums.release);
    EXPECT_TRUE(sums.sums.empty());
}

// The cases cover the first line (case, spacing, leading zero, sign, values past 32 bits), line
// ends (missing LF, CR), repeated and empty lines or names, the sum's form (one space, a '*'
// marker, 63 digits, upper case, non-hex) and the size line (missing, misplaced, doubled,
// malformed, past 64 bits, wrong name).
INSTANTIATE_TEST_SUITE_P(ReleaseSums, MalformedSums, testing::Values(
    std::string(""),
    A + "  md5.txt\n",                                       // no first line
    "# korvan release 3",                                    // no LF
    "# korvan release 3\r\n",
    "# Korvan release 3\n",
    "# korvan release  3\n",
    "# korvan release \n",
    "# korvan release 03\n",
    "# korvan release +3\n",
    "# korvan release 4294967296\n",
    "# korvan release 99999999999\n",
    "# korvan release 3\n" + A + "  md5.txt",               // last line without LF
    "# korvan release 3\n" + A + "  md5.txt\r\n",
    "# korvan release 3\n" + A + "  md5.txt\n" + A + "  md5.txt\n",
    "# korvan release 3\n" + A + "  md5.txt\n\n",           // empty line
    "# korvan release 3\n" + A + "  \n",                    // empty name
    "# korvan release 3\n" + A + " *md5.txt\n",
    "# korvan release 3\n" + A + " md5.txt\n",
    "# korvan release 3\n" + A.substr(1) + "  md5.txt\n",
    "# korvan release 3\n" + std::string(63, 'a') + "A  md5.txt\n",
    "# korvan release 3\n" + std::string(63, 'a') + "g  md5.txt\n",
    "# korvan release 3\n\\" + A + "  md5.txt\n",
    "# korvan release 3\n" + A + "  md5.txt\n",            // no size
    "# korvan release 3\n# size 1  md5.txt\n" + A + "  md5.txt\n",
    "# korvan release 3\n" + A + "  md5.txt\n# size 1  md5.txt\n# size 1  md5.txt\n",
    "# korvan release 3\n" + Sized(A, "md5.txt", "01"),
    "# korvan release 3\n" + Sized(A, "md5.txt", "-1"),
    "# korvan release 3\n" + Sized(A, "md5.txt", "18446744073709551616"),
    "# korvan release 3\n" + A + "  md5.txt\n# size 1  md5.tx\n",
    "# korvan release 3\n" + A + "  md5.txt\n# size 1 md5.txt\n",
    "# korvan release 3\n" + A + "  md5.txt\n# Size 1  md5.txt\n"));

TEST(ReleaseSums, SayWhichLineIsWrongAndHow)
{
    const std::string head = "# korvan release 3\n";
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {"# korvan release 3", "line 1 does not end with LF"},
             {head + A + "  a\r\n", "line 2 holds a CR"},
             {"# korvan release 4294967296\n", "line 1 is not \"# korvan release N\" with N from 0 to 4294967295"},
             {head + Sized(A, "a") + Sized(A, "b") + A + "  a\n", "line 6 names a file that an earlier line names"},
             {head + Sized(A, "a") + A + " b\n", "line 4 is not \"<64 lower-case hexadecimal digits>  <name>\""},
             {head + A + "  a\n" + A + "  b\n", "line 3 is not \"# size <bytes>  <name>\" for the file of the line before"},
             {head + Sized(A, "a") + A + "  b\n", "line 5 is missing: \"# size <bytes>  <name>\" for the file of the line before"},
             {head + A + "  \n", "line 2 names no file"},
             {head + A + "  a", "line 2 does not end with LF"}}) {
        std::string why;
        ReleaseSums sums;
        EXPECT_EQ(1, ParseReleaseSums(text, &sums, &why));
        EXPECT_EQ(expected, why) << text;
    }
}
