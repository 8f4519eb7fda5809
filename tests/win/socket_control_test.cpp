// Downloads under the connections option's control: non-blocking sockets that
// stop when told, and a busy server's answer that ends the download.
#include <gtest/gtest.h>
#include <thread>
#include "http/download.h"
#include "http/download_control.h"
#include "http/http_connection.h"
#include "tests/support/scripted_server.h"
#include "tests/support/wait_until.h"
#include "update/connections/socket_control.h"

namespace {

class SocketControlTest : public testing::Test {
protected:
    SocketControlTest() : control(&launcher, &run) { SetDownloadControl(&control); }
    ~SocketControlTest() override { SetDownloadControl(nullptr); }

    // Downloads path on another thread; clears flag once the server has
    // accepted its connection, the connections-th. Returns the download's
    // result; *ms is how long it took after.
    HRESULT StopMidDownload(const char* path, RunFlag& flag, size_t connections, DWORD* ms)
    {
        HRESULT result = S_OK;
        std::thread download([&] {
            std::string text;
            result = DownloadToString(server.Url(path).c_str(), text);
        });
        EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == connections; }, 10000));
        DWORD cleared = GetTickCount();
        flag = false;
        download.join();
        *ms = GetTickCount() - cleared;
        flag = true;
        return result;
    }

    RunFlag launcher{true};
    RunFlag run{true};
    SocketControl control;
    ScriptedServer server;
};

}  // namespace

TEST_F(SocketControlTest, ASilentServerOrAnUnansweredConnectEndsWithinASecondOfEitherFlag)
{
    // Silent amid the body, and before the head: a blocking receive would wait 10 s.
    server.Add(ScriptedReply(HttpResponse("200 OK", std::string(9000, 'x')).substr(0, 5000)).Stall());
    server.Add(ScriptedReply().Stall());
    DWORD ms = 0;
    EXPECT_EQ(E_ABORT, StopMidDownload("/body", launcher, 1, &ms));
    EXPECT_LT(ms, 1000u);
    EXPECT_EQ(E_ABORT, StopMidDownload("/head", run, 2, &ms));
    EXPECT_LT(ms, 1000u);

    // Stopped before anything: no connection is even made.
    launcher = false;
    std::string text;
    size_t before = server.ConnectionCount();
    EXPECT_EQ(E_ABORT, DownloadToString(server.Url("/late").c_str(), text));
    EXPECT_EQ(before, server.ConnectionCount());
    launcher = true;

    // A refused connection still says why.
    server.StopListening();
    EXPECT_EQ(WSAECONNREFUSED, DownloadToString(server.Url("/refused").c_str(), text));
}

TEST_F(SocketControlTest, ABusyAnswerEndsTheDownloadWithItsRetryAfterWhereThePlainClientTakesItForARedirect)
{
    for (const char* status : {"503 Service Unavailable", "429 Too Many Requests"}) {
        server.Add(HttpResponse(status, "busy", "Retry-After: 7\r\nLocation: " + server.Url("/moved") + "\r\n"));
        HttpConnection connection;
        EXPECT_EQ(HttpBusy, connection.OpenUrl(server.Url("/busy").c_str())) << status;
        EXPECT_EQ("7", connection.retryAfter);
    }
    server.Add(HttpResponse("200 OK", "body", "Retry-After: 7\r\n"));
    HttpConnection answered;
    EXPECT_EQ(HttpOk, answered.OpenUrl(server.Url("/ok").c_str()));
    EXPECT_EQ("", answered.retryAfter);
    EXPECT_EQ(3u, server.Requests().size());

    SetDownloadControl(nullptr);
    server.Add(HttpResponse("503 Service Unavailable", "busy", "Retry-After: 7\r\nLocation: " + server.Url("/moved") + "\r\n"));
    server.Add(HttpResponse("200 OK", "moved"));
    std::string text;
    EXPECT_EQ(HttpOk, DownloadToString(server.Url("/busy").c_str(), text));
    EXPECT_EQ("moved", text);
}

TEST_F(SocketControlTest, AConnectOpensASpareForTheNextDownloadWhichTakesItUnlessTheServerClosedIt)
{
    std::string one, two, three, four;
    {
        SocketControl spared(&launcher, &run, 2);
        SetDownloadControl(&spared);
        server.Add(HttpResponse("200 OK", "one"));
        server.Add(HttpResponse("200 OK", "two"));
        EXPECT_EQ(S_OK, DownloadToString(server.Url("/one").c_str(), one));
        // Finding no spare, the download opened two.
        ASSERT_TRUE(server.WaitForConnections(3));
        // The second download goes over the first's spare and opens one of its own.
        EXPECT_EQ(S_OK, DownloadToString(server.Url("/two").c_str(), two));
        EXPECT_EQ("two", two);
        ASSERT_TRUE(server.WaitForConnections(4));
        EXPECT_EQ(4u, server.ConnectionCount());
        SetDownloadControl(&control);
    }
    // The spares that no download took are closed with their control.
    ASSERT_TRUE(server.WaitForFinished(4));
    const std::vector<std::string> requests = server.Requests();
    EXPECT_EQ(0u, requests[1].find("GET /two "));
    EXPECT_EQ("", requests[2] + requests[3]);

    // A spare the server closed (as one that waits for a request may) is passed over.
    SocketControl spared(&launcher, &run, 1);
    SetDownloadControl(&spared);
    server.Add(HttpResponse("200 OK", "three"));
    server.Add(ScriptedReply().NoRequest());
    server.Add(HttpResponse("200 OK", "four"));
    EXPECT_EQ(S_OK, DownloadToString(server.Url("/three").c_str(), three));
    ASSERT_TRUE(server.WaitForFinished(6));
    EXPECT_EQ(S_OK, DownloadToString(server.Url("/four").c_str(), four));
    EXPECT_EQ("four", four);
    SetDownloadControl(&control);
}
