// The scripted server fixture itself, driven with plain sockets.
#include <gtest/gtest.h>
#include "tests/support/scripted_server.h"

namespace {

// Connects to the loopback address on port; a failed connect closes the socket and returns
// INVALID_SOCKET, which the refusal test checks.
SOCKET ConnectTo(uint16_t port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Reads until the peer closes or an error; returns what arrived.
std::string ReadAll(SOCKET s)
{
    std::string text;
    char buffer[4096];
    int got;
    // The loop ends on 0 (the peer closed) and on SOCKET_ERROR (-1) alike, so an error just
    // returns what arrived so far.
    while ((got = recv(s, buffer, sizeof buffer, 0)) > 0)
        text.append(buffer, got);
    return text;
}

}  // namespace

TEST(ScriptedServer, RecordsRequestsAndAnswersInOrder)
{
    ScriptedServer server;
    server.Add(HttpResponse("200 OK", "one"));
    // The second reply sends its text as is, with no HTTP head; the 50 ms pause still lands in one
    // read because ReadAll waits for the close.
    server.Add(ScriptedReply("first ").Pause(50).Send("second"));
    EXPECT_EQ("http://127.0.0.1:" + std::to_string(server.Port()) + "/x", server.Url("/x"));

    SOCKET a = ConnectTo(server.Port());
    ASSERT_NE(INVALID_SOCKET, a);
    // 19 is the request's length without its terminating NUL.
    send(a, "GET /a HTTP/1.0\r\n\r\n", 19, 0);
    // HttpResponse adds the status line and a Content-Length of the body's size, 3 for "one".
    EXPECT_EQ("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\none", ReadAll(a));
    closesocket(a);

    SOCKET b = ConnectTo(server.Port());
    send(b, "GET /b HTTP/1.0\r\n\r\n", 19, 0);
    EXPECT_EQ("first second", ReadAll(b));
    closesocket(b);

    ASSERT_EQ(2u, server.Requests().size());
    EXPECT_EQ("GET /a HTTP/1.0\r\n\r\n", server.Requests()[0]);
    EXPECT_EQ("GET /b HTTP/1.0\r\n\r\n", server.Requests()[1]);
    // Each socket made one connection.
    EXPECT_EQ(2u, server.ConnectionCount());
}

TEST(ScriptedServer, RefusesWhileNotListeningAndComesBack)
{
    ScriptedServer server;
    server.StopListening();
    // After StopListening a connect fails outright rather than waiting.
    EXPECT_EQ(INVALID_SOCKET, ConnectTo(server.Port()));
    ASSERT_TRUE(server.Listen());
    // A plain string is a reply sent byte for byte.
    server.Add("back");
    SOCKET s = ConnectTo(server.Port());
    ASSERT_NE(INVALID_SOCKET, s);
    send(s, "\r\n\r\n", 4, 0);
    EXPECT_EQ("back", ReadAll(s));
    closesocket(s);
}

TEST(ScriptedServer, StallHoldsTheConnectionUntilStopped)
{
    ScriptedServer server;
    server.Add(ScriptedReply("head").Stall());
    SOCKET s = ConnectTo(server.Port());
    send(s, "\r\n\r\n", 4, 0);
    char buffer[16];
    // Stall sends its 4 bytes, then keeps the connection open, so it is not yet finished.
    EXPECT_EQ(4, recv(s, buffer, sizeof buffer, 0));
    EXPECT_EQ(0u, server.FinishedCount());
    // The held connection tells when its peer has closed its side.
    EXPECT_EQ(0u, server.ClosedByPeer());
    shutdown(s, 1);   // no more sends (Winsock 1.1 names no SD_SEND)
    EXPECT_TRUE(ScriptedServer::WaitUntil([&] { return server.ClosedByPeer() == 1; }));
    server.Stop();
    EXPECT_EQ(1u, server.FinishedCount());
    // Stop closes the held connection, so the client's receive sees the end.
    EXPECT_EQ(0, recv(s, buffer, sizeof buffer, 0));
    closesocket(s);
}

TEST(ScriptedServer, EndlessBodyStopsWhenThePeerCloses)
{
    ScriptedServer server;
    server.Add(ScriptedReply().Endless(std::string(1000, 'z')));
    SOCKET s = ConnectTo(server.Port());
    send(s, "\r\n\r\n", 4, 0);
    char buffer[8192];
    size_t total = 0;
    // 100000 bytes is a hundred of the 1000-byte bodies, proof the body keeps coming; closing
    // afterwards is what ends the reply.
    while (total < 100000) {
        int got = recv(s, buffer, sizeof buffer, 0);
        ASSERT_GT(got, 0);
        total += static_cast<size_t>(got);
    }
    closesocket(s);
    EXPECT_TRUE(server.WaitForFinished(1));
}
