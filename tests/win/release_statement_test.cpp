// The signed statement with the Windows CryptoAPI: a release signed by openssl
// at configure time (generated/signing_fixture.h), judged whole and tampered,
// and fetched from a scripted web server.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include "common/scoped_win.h"
#include "signing_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/work_folder.h"
#include "update/signed/background_judge.h"
#include "update/signed/program_key.h"
#include "update/signed/release_statement.h"

namespace {

std::string Unhex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

const std::string Signature = Unhex(FixtureSignatureHex);

std::string Flip(std::string text, size_t at)
{
    text[at] ^= 1;
    return text;
}

}  // namespace

TEST(ReleaseStatement, AcceptsTheOpensslSignatureAndNothingChanged)
{
    ReleaseStatement statement(Fixture_key_pem);
    EXPECT_EQ(ListAccepted, statement.Judge(FixtureMd5Body, FixtureSums, Signature, 5));
    EXPECT_EQ(5u, statement.ReleaseNumber());
    // Older than recorded: tried again later, not refused.
    EXPECT_EQ(ListRetry, statement.Judge(FixtureMd5Body, FixtureSums, Signature, 6));

    const std::string sums = FixtureSums;
    EXPECT_EQ(ListRefused, statement.Judge(Flip(FixtureMd5Body, 10), sums, Signature, 0));
    EXPECT_EQ(ListRefused, statement.Judge(FixtureMd5Body, Flip(sums, 17), Signature, 0));
    EXPECT_EQ(ListRefused, statement.Judge(FixtureMd5Body, sums, Flip(Signature, 100), 0));
    EXPECT_EQ(ListRefused, statement.Judge(FixtureMd5Body, sums, "", 0));
    EXPECT_EQ(ListRefused, statement.Judge(FixtureMd5Body, sums, Signature.substr(1), 0));
    // A list past its signed size (fetched beside the statement) is a failed attempt.
    EXPECT_EQ(ListRetry, statement.Judge(std::string(FixtureMd5Body) + "\n", sums, Signature, 0));

    ReleaseStatement other(Fixture_other_pem);
    EXPECT_EQ(ListRefused, other.Judge(FixtureMd5Body, sums, Signature, 0));
    ReleaseStatement broken("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
    EXPECT_EQ(ListRefused, broken.Judge(FixtureMd5Body, sums, Signature, 0));
}

TEST(ReleaseStatement, ArchiveMustBeTheSignedOne)
{
    WorkFolder work;
    ReleaseStatement statement(Fixture_key_pem);
    ASSERT_TRUE(WriteFileBytes("download.tmp", FixtureArchive));
    // Nothing is accepted before a list was.
    EXPECT_FALSE(statement.ArchiveMatches("a.exe", "download.tmp"));
    ASSERT_EQ(ListAccepted, statement.Judge(FixtureMd5Body, FixtureSums, Signature, 0));
    EXPECT_TRUE(statement.ArchiveMatches("a.exe", "download.tmp"));
    EXPECT_FALSE(statement.ArchiveMatches("b.exe", "download.tmp"));
    EXPECT_FALSE(statement.ArchiveMatches(std::string("a.exe\0", 6), "download.tmp"));
    EXPECT_FALSE(statement.ArchiveMatches("a.exe", "missing.tmp"));
    ASSERT_TRUE(WriteFileBytes("download.tmp", Flip(FixtureArchive, 3)));
    EXPECT_FALSE(statement.ArchiveMatches("a.exe", "download.tmp"));

    // Bytes seen as they arrive, on the judge's own thread, in pieces and after a restart.
    const std::string archive = FixtureArchive;
    BackgroundJudge judge(statement.JudgeArchive("a.exe"));
    judge.Add("junk", 4);
    judge.Restart();
    for (size_t at = 0; at < archive.size(); at += 5)
        judge.Add(archive.data() + at, std::min<size_t>(5, archive.size() - at));
    EXPECT_TRUE(judge.Matches());
    judge.Add("x", 1);
    EXPECT_FALSE(judge.Matches());
    // Bounded by the signed size; a file the statement doesn't name takes no byte.
    EXPECT_TRUE(archive.size() == judge.MostBytes() && judge.Signed());
    EXPECT_TRUE(statement.JudgeFile("b.exe.gz")->MostBytes() == 0 && !statement.JudgeFile("b.exe.gz")->Signed());
}

TEST(BackgroundJudge, SettleReturnsOnceEveryByteWasSeen)
{
    // Sees bytes only once the test lets it, so that a queue builds up first.
    struct HeldCount : ArchiveJudge {
        HANDLE go = CreateEventA(NULL, TRUE, FALSE, NULL);
        volatile LONG seen = 0;
        void Restart() override {}
        void Add(const void*, size_t size) override
        {
            WaitForSingleObject(go, INFINITE);
            InterlockedExchangeAdd(&seen, static_cast<LONG>(size));
        }
        bool Matches() override { return true; }
    };
    HeldCount* held = new HeldCount;
    ObjectHandle go(held->go);   // outlives the judge, which owns held
    BackgroundJudge judge{std::unique_ptr<ArchiveJudge>(held)};
    for (int i = 0; i < 50; ++i)
        judge.Add("0123456789", 10);
    EXPECT_EQ(0, held->seen);
    SetEvent(go.handle);
    judge.Settle();
    EXPECT_EQ(500, held->seen);
}

TEST(ReleaseStatement, FetchesTheStatementAndTellsUnsignedFromFailed)
{
    WorkFolder work;
    ScriptedServer server;
    ReleaseStatement statement(Fixture_key_pem);
    // Its own signature file is named by the key id that openssl gave at configure time.
    const std::string own = std::string("SHA256SUMS.") + FixtureKeyId + ".sig";
    const std::string list = HttpResponse("200 OK", FixtureMd5Body), sums = HttpResponse("200 OK", FixtureSums),
                      good = HttpResponse("200 OK", Signature), missing = HttpResponse("404 Not Found", ""),
                      other = HttpResponse("200 OK", Unhex(FixtureOtherSignatureHex)),
                      failed = HttpResponse("500 Internal Server Error", "");
    struct Case {
        std::vector<std::string> answers;  // in the order asked
        int expected;
        std::string last;                  // the file asked for last
    } cases[] = {
        {{sums, good, list}, ListAccepted, "md5.txt"},
        {{sums, missing, good, list}, ListAccepted, "md5.txt"},  // only SHA256SUMS.sig: one key
        {{sums, other}, ListRefused, own},                         // another key's: no second chance
        {{sums, missing, other}, ListRefused, "SHA256SUMS.sig"},
        {{sums, good, missing}, ListRetry, "md5.txt"},
        {{sums, good, HttpResponse("200 OK", FixtureMd5Body + std::string("&"))}, ListRetry, "md5.txt"},  // past its size
        // Within its size but not the bytes signed: refused, shorter or not.
        {{sums, good, HttpResponse("200 OK", Flip(FixtureMd5Body, 10))}, ListRefused, "md5.txt"},
        {{sums, good, HttpResponse("200 OK", std::string(FixtureMd5Body).substr(1))}, ListRefused, "md5.txt"},
        {{missing}, ListRefused, "SHA256SUMS"},
        {{sums, missing, missing}, ListRefused, "SHA256SUMS.sig"},
        {{""}, ListRetry, "SHA256SUMS"},  // connection closed without a response
        {{sums, failed}, ListRetry, own},  // only a 404 sends it to SHA256SUMS.sig
        {{sums, ""}, ListRetry, own},
        {{sums, missing, failed}, ListRetry, "SHA256SUMS.sig"},
    };
    size_t asked = 0;
    for (const Case& c : cases) {
        std::string body;
        for (const std::string& answer : c.answers)
            server.Add(answer);
        EXPECT_EQ(c.expected, statement.FetchStatement(server.Url("/r/"), 0, &body)) << c.answers.size() << c.last;
        if (c.expected == ListAccepted) {
            EXPECT_EQ(FixtureMd5Body, body);
        }
        asked += c.answers.size();
        std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(asked, requests.size());
        EXPECT_EQ(0u, requests.back().find("GET /r/" + c.last + " ")) << requests.back();
    }
}

// A new launcher's key takes over only when it verifies the accepted release,
// through its own signature file or SHA256SUMS.sig, as that launcher would.
TEST(ReleaseStatement, AcceptedOnlyByAKeyThatVerifiesTheRelease)
{
    WorkFolder work;
    ScriptedServer server;
    ReleaseStatement statement(Fixture_key_pem);
    std::string body, why;
    for (const std::string& answer : {std::string(FixtureSums), Signature, std::string(FixtureMd5Body),
                                      Unhex(FixtureOtherSignatureHex), std::string(), Signature})
        server.Add(HttpResponse(answer.empty() ? "404 Not Found" : "200 OK", answer));
    ASSERT_EQ(ListAccepted, statement.FetchStatement(server.Url("/r/"), 0, &body));
    EXPECT_TRUE(statement.AcceptedBy(Fixture_key_pem, &why));     // its own key: nothing fetched
    EXPECT_TRUE(statement.AcceptedBy(Fixture_other_pem, &why));   // the other key's own file
    EXPECT_FALSE(statement.AcceptedBy(Fixture_other_pem, &why));  // none: SHA256SUMS.sig is the first key's
    EXPECT_TRUE(why.find("carries key ") == 0 && why.find(", which does not verify release 5") != std::string::npos);
    EXPECT_FALSE(statement.AcceptedBy("not a key", &why));
    EXPECT_EQ(6u, server.Requests().size());
    EXPECT_EQ(0u, server.Requests().back().find("GET /r/SHA256SUMS.sig "));
}

// The key a launcher program carries, read through a handle: the signed test
// launcher's is its build key, the plain launcher has none.
TEST(ProgramReleaseKeys, ReadsTheKeyResourceOfABuiltLauncher)
{
    const std::string top = std::string("Z:") + getenv("KORVAN_BINARY_DIR") + "/";
    std::string pem;
    ASSERT_TRUE(ReadFileBytes(top + "generated/launcher-signed/release-key.pub.pem", &pem));
    for (const char* program : {"launcher-signed.exe", "launcher.exe"}) {
        FileHandle file(CreateFileA((top + program).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
        std::vector<std::string> found{"left"};
        EXPECT_EQ(0, ProgramReleaseKeys(file.handle, &found)) << program;
        EXPECT_EQ(program == std::string("launcher.exe") ? std::vector<std::string>() : std::vector<std::string>{pem},
                  found) << program;
    }
    EXPECT_EQ("", OwnReleaseKey());   // this test program carries none
}
