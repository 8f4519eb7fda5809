// One GET transaction against a ScriptedServer on 127.0.0.1.
#include <gtest/gtest.h>
#include <stdio.h>
#include "common/scoped_win.h"
#include "http/http_request.h"
#include "server_config.h"
#include "tests/support/scripted_server.h"
#include "tests/support/udp_log_receiver.h"

namespace {

// The outputs start at values HttpRequest would not produce (-1, 77, "unchanged"), so a test can
// see which ones a call wrote.
struct Transaction {
    SocketHandle socket;
    int32_t statusCode = -1;
    uint32_t contentLength = 77;
    std::string location = "unchanged";

    HRESULT Run(const std::string& url)
    {
        // The socket is passed into the call by reference, so each call can close or replace the
        // one held from an earlier run.
        return HttpRequest(url.c_str(), socket.handle, statusCode, contentLength, location);
    }
};

std::string ExpectedOsToken()
{
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
    // The OS token is rebuilt from the same GetVersionExA fields, so the exact User-Agent can be
    // compared.
    GetVersionExA(&v);
    char token[64];
    snprintf(token, sizeof token, " OS%lu/%lu.%lu.%lu;", v.dwPlatformId, v.dwMajorVersion,
             v.dwMinorVersion, v.dwBuildNumber);
    return token;
}

std::string HeadOfSize(size_t size)
{
    std::string start = "HTTP/1.0 200 OK\r\nX-Pad: ";
    // The 4 is the closing CR LF CR LF. For size 4095 the 24-byte start plus 4067 pad bytes plus 4
    // gives exactly 4095; size must be at least 28.
    return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
}

}  // namespace

TEST(HttpRequest, SendsTheExactRequestAndStopsAtTheBody)
{
    ScriptedServer server;
    server.Add("HTTP/1.0 200 OK\r\nContent-Length: 5\r\nLocation: http://x/y\r\n\r\nHELLO");
    Transaction t;
    // A host name rather than an address, to show the Host header carries the name as given.
    std::string url = "http://localhost:" + std::to_string(server.Port()) + "/a/b?x=1";
    ASSERT_EQ(0, t.Run(url));

    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("GET /a/b?x=1 HTTP/1.0\r\n"
              "User-Agent: Mozilla/4.0 (compatible; R-FIG KORVAN;" + ExpectedOsToken() +
                  " " KORVAN_HOME_PAGE_URL ")\r\n"
              "Accept-Encoding: gzip, deflate\r\n"
              "Host: localhost\r\n"
              "Korvan-Client-Type: download\r\n"
              "\r\n",
              server.Requests()[0]);
    EXPECT_EQ(200, t.statusCode);
    EXPECT_EQ(5u, t.contentLength);
    EXPECT_EQ("http://x/y", t.location);

    char first = 0;
    // The call stops right after the head, so the next byte on the socket is the body's first.
    ASSERT_EQ(1, recv(t.socket.handle, &first, 1, 0));
    EXPECT_EQ('H', first);
}

TEST(HttpRequest, TakesDottedAddressesAndDefaultsThePath)
{
    ScriptedServer server;
    server.Add("HTTP/1.1 302 Found\r\n\r\n");
    Transaction t;
    ASSERT_EQ(0, t.Run("http://127.0.0.1:" + std::to_string(server.Port())));
    EXPECT_EQ(0u, server.Requests()[0].find("GET / HTTP/1.0\r\n"));
    EXPECT_NE(std::string::npos, server.Requests()[0].find("\r\nHost: 127.0.0.1\r\n"));
    EXPECT_EQ(302, t.statusCode);
    // An HTTP/1.1 status line is accepted. With no headers, Content-Length is written as 0 and
    // Location as empty.
    EXPECT_EQ(0u, t.contentLength);
    EXPECT_EQ("", t.location);
}

TEST(HttpRequest, AcceptsA4095ByteHeadAndRejectsALongerOne)
{
    ScriptedServer server;
    server.Add(HeadOfSize(4095) + "B");
    server.Add(HeadOfSize(4096) + "B");
    Transaction t;
    ASSERT_EQ(0, t.Run(server.Url("/")));
    char first = 0;
    ASSERT_EQ(1, recv(t.socket.handle, &first, 1, 0));
    EXPECT_EQ('B', first);

    Transaction longer;
    // One byte more than 4095 is rejected, and statusCode is left untouched.
    EXPECT_EQ(RPC_E_INVALID_HEADER, longer.Run(server.Url("/")));
    EXPECT_EQ(-1, longer.statusCode);
}

TEST(HttpRequest, FailsWhenTheServerClosesBeforeTheBlankLine)
{
    ScriptedServer server;
    // The first reply stops after the status line, and the second closes without sending a byte.
    server.Add("HTTP/1.0 200 OK\r\n");
    server.Add("");
    Transaction t;
    EXPECT_EQ(RPC_E_INVALID_HEADER, t.Run(server.Url("/")));
    EXPECT_EQ(RPC_E_INVALID_HEADER, t.Run(server.Url("/")));
    // Outputs keep their previous values; the socket stays in the slot.
    EXPECT_EQ(-1, t.statusCode);
    EXPECT_EQ(77u, t.contentLength);
    EXPECT_EQ("unchanged", t.location);
    EXPECT_NE(INVALID_SOCKET, t.socket.handle);
}

TEST(HttpRequest, ReportsAResetWhileReadingTheHead)
{
    ScriptedServer server;
    // The server sends part of a status line, waits 50 ms, then resets; the reset is reported, not
    // a malformed head.
    server.Add(ScriptedReply("HTTP/1.0 200").Pause(50).Reset());
    Transaction t;
    EXPECT_EQ(WSAECONNRESET, t.Run(server.Url("/")));
}

TEST(HttpRequest, RejectsAUrlWithoutSchemeAndClosesTheOldSocket)
{
    ScriptedServer server;
    server.Add(HttpResponse("200 OK", ""));
    Transaction t;
    ASSERT_EQ(0, t.Run(server.Url("/")));
    ASSERT_NE(INVALID_SOCKET, t.socket.handle);
    std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/file.txt";
    // Without a scheme the call fails before connecting. It still closes the socket left from the
    // earlier run, and the connection count stays at 1.
    EXPECT_EQ(E_INVALIDARG, t.Run(url));
    EXPECT_EQ(INVALID_SOCKET, t.socket.handle);
    EXPECT_EQ(1u, server.ConnectionCount());
}

TEST(HttpRequest, LogsAFailedConnect)
{
    UdpLogReceiver receiver;
    ASSERT_TRUE(receiver.Bound());
    uint16_t port;
    {
        ScriptedServer closed;
        port = closed.Port();
        // The port stays known but refuses connections. The socket is still set after the failed
        // connect, and the failure is sent as a log datagram ending in a NUL.
        closed.StopListening();
        Transaction t;
        EXPECT_EQ(WSAECONNREFUSED, t.Run("http://127.0.0.1:" + std::to_string(port) + "/"));
        EXPECT_NE(INVALID_SOCKET, t.socket.handle);
    }
    EXPECT_TRUE(receiver.WaitForDatagram(std::string("connect error=10061\r\n") + '\0'));
}
