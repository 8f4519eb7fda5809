// DownloadUrl / DownloadToString and the redirect loop against a ScriptedServer.
#include <gtest/gtest.h>
#include "http/download.h"
#include "http/http_connection.h"
#include "tests/support/recording_callback.h"
#include "tests/support/scripted_server.h"

namespace {

std::string Redirect(const std::string& location)
{
    // A 302 with an empty body and no Content-Length; the Location line is its only extra header.
    return HttpResponse("302 Found", "", "Location: " + location + "\r\n", false);
}

}  // namespace

TEST(RedirectLoop, NineRedirectsThenASuccessMakeTenRequests)
{
    ScriptedServer server;
    for (int i = 1; i <= 9; ++i)
        server.Add(Redirect(server.Url("/hop" + std::to_string(i))));
    server.Add(HttpResponse("200 OK", "done"));
    std::string text;
    EXPECT_EQ(0, DownloadToString(server.Url("/start").c_str(), text));
    EXPECT_EQ("done", text);
    std::vector<std::string> requests = server.Requests();
    // The nine 302s and the final 200 make ten requests, the most the loop allows before giving
    // up.
    ASSERT_EQ(10u, requests.size());
    EXPECT_EQ(0u, requests[0].find("GET /start "));
    EXPECT_EQ(0u, requests[9].find("GET /hop9 "));
}

TEST(RedirectLoop, TenRedirectsEndWith12WithoutAnEleventhRequest)
{
    ScriptedServer server;
    // The fallback answers every connection, so the loop stops by its own count. The client makes
    // 10 requests and returns 12, and statusCode stays at the last reply's 302.
    server.SetFallback(Redirect(server.Url("/again")));
    HttpConnection connection;
    EXPECT_EQ(12, connection.OpenUrl(server.Url("/").c_str()));
    EXPECT_EQ(10u, server.ConnectionCount());
    EXPECT_EQ(302, connection.statusCode);
}

TEST(RedirectLoop, A404EndsWith2EvenWithALocation)
{
    ScriptedServer server;
    // Only a 302 is followed here. A 404 returns 2 even with a Location, the body is not kept, and
    // no second connection is made.
    server.Add(HttpResponse("404 Not Found", "gone", "Location: " + server.Url("/x") + "\r\n"));
    std::string text;
    EXPECT_EQ(2, DownloadToString(server.Url("/").c_str(), text));
    EXPECT_EQ("", text);
    EXPECT_EQ(1u, server.ConnectionCount());
}

TEST(RedirectLoop, RelativeOrMissingLocationGivesInvalidArg)
{
    ScriptedServer server;
    server.Add(Redirect("/relative"));
    server.Add(HttpResponse("500 Internal Server Error", "oops"));
    std::string text;
    // Both the relative Location and the 500, which has no Location, give E_INVALIDARG. The 500 is
    // not returned as a status.
    EXPECT_EQ(E_INVALIDARG, DownloadToString(server.Url("/").c_str(), text));
    EXPECT_EQ(E_INVALIDARG, DownloadToString(server.Url("/").c_str(), text));
    EXPECT_EQ(2u, server.ConnectionCount());
    // The tenth response decides before the bad Location is tried.
    for (int i = 0; i < 9; ++i)
        server.Add(Redirect(server.Url("/hop")));
    server.Add(Redirect("/relative"));
    // 9 hops plus the relative one make 10 responses, so the count of 12 wins over E_INVALIDARG.
    // Connections total 2 from the first two calls plus these 10, which is 12.
    EXPECT_EQ(12, DownloadToString(server.Url("/").c_str(), text));
    EXPECT_EQ(12u, server.ConnectionCount());
}

TEST(RedirectLoop, ALocationNeverCarriesHeadersIntoTheNextRequest)
{
    ScriptedServer server;
    // A bare LF ends the Location's line; a bare CR inside it fails the transaction.
    server.Add("HTTP/1.0 302 Found\r\nLocation: " + server.Url("/moved") + "\nX-Injected: 1\r\n\r\n");
    server.Add(HttpResponse("200 OK", "done"));
    server.Add(Redirect(server.Url("/moved") + "\rX-Injected: 1"));
    std::string text;
    EXPECT_EQ(0, DownloadToString(server.Url("/").c_str(), text));
    EXPECT_EQ("done", text);
    // The bare CR fails the third transaction outright, so no fourth request is sent.
    EXPECT_EQ(RPC_E_INVALID_HEADER, DownloadToString(server.Url("/").c_str(), text));
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(3u, requests.size());
    // The second request's target is exactly /moved followed by the protocol, so nothing after the
    // bare LF reached it.
    EXPECT_EQ(0u, requests[1].find("GET /moved HTTP/1.0\r\nUser-Agent: "));
    EXPECT_EQ(std::string::npos, requests[1].find("X-Injected"));
}

TEST(RedirectLoop, FollowsARedirectToAnotherPortOnANewConnection)
{
    ScriptedServer first;
    ScriptedServer second;
    first.Add(Redirect(second.Url("/there")));
    second.Add(HttpResponse("200 OK", "from second"));
    std::string text;
    EXPECT_EQ(0, DownloadToString(first.Url("/here").c_str(), text));
    EXPECT_EQ("from second", text);
    // The second server received the redirected path, on its own port, as its first request.
    EXPECT_EQ(0u, second.Requests()[0].find("GET /there "));
    // The first connection was closed when the second one was opened.
    EXPECT_TRUE(first.WaitForFinished(1));
}

TEST(DownloadUrl, KeepsAShortBodyWhenTheServerClosesEarly)
{
    ScriptedServer server;
    server.Add("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(600, 's'));
    RecordingCallback callback;
    std::string text;
    // A close before the announced 1000 bytes still returns 0, and the 600 bytes are kept. The
    // reports begin at 0 and end at 600 out of 1000.
    EXPECT_EQ(0, DownloadUrl(nullptr, server.Url("/").c_str(), text, 0, &callback));
    EXPECT_EQ(std::string(600, 's'), text);
    ASSERT_FALSE(callback.reports.empty());
    EXPECT_EQ(BINDSTATUS_BEGINDOWNLOADDATA, callback.reports.front().statusCode);
    EXPECT_EQ(0u, callback.reports.front().progress);
    EXPECT_EQ(BINDSTATUS_ENDDOWNLOADDATA, callback.reports.back().statusCode);
    EXPECT_EQ(600u, callback.reports.back().progress);
    EXPECT_EQ(1000u, callback.reports.back().progressMax);
    // DownloadUrl takes one reference on the callback and releases it before returning.
    EXPECT_EQ(1, callback.addRefs);
    EXPECT_EQ(1, callback.releases);
}

TEST(DownloadUrl, KeepsBytesBeyondContentLengthInTheLastBlock)
{
    ScriptedServer server;
    // The server stays open, so the 1100 bytes end because they pass Content-Length, and all of
    // them are kept.
    server.Add(ScriptedReply("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1100, 'b')).Stall());
    std::string text;
    EXPECT_EQ(0, DownloadToString(server.Url("/").c_str(), text));
    EXPECT_EQ(1100u, text.size());
}

TEST(DownloadUrl, ReadsUntilCloseWithoutContentLength)
{
    ScriptedServer server;
    std::string body(20000, 'n');
    // With no Content-Length the body ends only when the server closes. The 30 ms pause splits the
    // 20000 bytes into at least two blocks, and progressMax stays 0.
    server.Add(ScriptedReply(HttpResponse("200 OK", "", "", false)).Send(body.substr(0, 5000)).Pause(30).Send(body.substr(5000)));
    RecordingCallback callback;
    std::string text;
    EXPECT_EQ(0, DownloadUrl(nullptr, server.Url("/").c_str(), text, 0, &callback));
    EXPECT_EQ(body, text);
    EXPECT_GE(callback.Count(BINDSTATUS_DOWNLOADINGDATA), 2u);
    ULONG last = 0;
    for (const ProgressReport& r : callback.reports) {
        EXPECT_EQ(0u, r.progressMax);
        EXPECT_GE(r.progress, last);
        last = r.progress;
    }
    EXPECT_EQ(20000u, callback.reports.back().progress);
}

TEST(DownloadUrl, CallbackAbortEndsAfterOneBlock)
{
    ScriptedServer server;
    server.Add(ScriptedReply("HTTP/1.0 200 OK\r\nContent-Length: 300\r\n\r\n" + std::string(100, '1'))
                   .Pause(300).Send(std::string(200, '2')));
    RecordingCallback callback;
    callback.abortAtBlock = 1;
    std::string text;
    EXPECT_EQ(E_ABORT, DownloadUrl(nullptr, server.Url("/").c_str(), text, 0, &callback));
    EXPECT_EQ(std::string(100, '1'), text);
    EXPECT_EQ(1u, callback.Count(BINDSTATUS_DOWNLOADINGDATA));
    EXPECT_EQ(0u, callback.Count(BINDSTATUS_ENDDOWNLOADDATA));
    // The callback's references are balanced even when it aborts.
    EXPECT_EQ(callback.addRefs, callback.releases);
}

TEST(DownloadUrl, StopsAnEndlessBodyAtTheTextLimit)
{
    ScriptedServer server;
    // Endless 64 KiB chunks with no Content-Length, so only the text limit stops the download.
    server.Add(ScriptedReply(HttpResponse("200 OK", "", "", false)).Endless(std::string(65536, 'e')));
    std::string text;
    EXPECT_EQ(E_OUTOFMEMORY, DownloadToString(server.Url("/").c_str(), text));
    EXPECT_LE(text.size(), MaxDownloadTextBytes);
    // The text stops within 8192 bytes of MaxDownloadTextBytes, and its capacity at most doubles
    // the limit.
    EXPECT_GT(text.size(), MaxDownloadTextBytes - 8192);
    EXPECT_LE(text.capacity(), 2 * MaxDownloadTextBytes);
    // The client closed the connection, which ends the server's endless sending.
    EXPECT_TRUE(server.WaitForFinished(1));
}

TEST(DownloadUrl, TimesOutOnAStalledBody)
{
    ScriptedServer server;
    // Content-Length is passed as a header line, with the automatic one off, so only one is sent.
    // It announces 10 bytes, but only 3 arrive before the server stalls.
    server.Add(ScriptedReply(HttpResponse("200 OK", "", "Content-Length: 10\r\n", false) + "abc").Stall());
    std::string text;
    DWORD start = GetTickCount();
    EXPECT_EQ(WSAETIMEDOUT, DownloadToString(server.Url("/").c_str(), text));
    // The client waits at least 9 seconds before timing out, and the 3 bytes it received are kept.
    EXPECT_GE(GetTickCount() - start, 9000u);
    EXPECT_EQ("abc", text);
}
