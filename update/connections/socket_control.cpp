#include "update/connections/socket_control.h"

namespace {

// How long one select waits before the flags are looked at again.
const long StepMicroseconds = 100000;
// As the plain client's receive time-out: a server silent this long has failed.
const DWORD ReceiveLimitMs = 10000;
// A spare older than this is not used: a server may close a connection that
// has sent no request after 5 s (Varnish's default).
const DWORD SpareLifeMs = 3000;

// Where a socket's connect stands.
enum ConnectState { StillConnecting, Connected, ClosedOrFailed };

// Returns the state of socket's non-blocking connect, without waiting; a
// connected socket that can be read has been closed (or answered) by the server.
ConnectState LookAt(SOCKET socket)
{
    fd_set written, failed, readable;
    FD_ZERO(&written);
    FD_ZERO(&failed);
    FD_ZERO(&readable);
    FD_SET(socket, &written);
    FD_SET(socket, &failed);
    FD_SET(socket, &readable);
    timeval now = {0, 0};
    if (select(0, &readable, &written, &failed, &now) == SOCKET_ERROR || FD_ISSET(socket, &failed) ||
        FD_ISSET(socket, &readable))
        return ClosedOrFailed;
    return FD_ISSET(socket, &written) ? Connected : StillConnecting;
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

SocketControl::~SocketControl()
{
    for (const Spare& spare : spares)
        closesocket(spare.socket);
}

void SocketControl::Prepare(SOCKET socket)
{
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
}

int SocketControl::Connect(SOCKET& socket, const sockaddr* address, int length)
{
    // A run that has stopped opens no more connections.
    if (!launcher->load() || !run->load())
        return E_ABORT;
    const bool spared = mostSpares > 0 && address->sa_family == AF_INET && length == sizeof(sockaddr_in);
    const sockaddr_in* target = reinterpret_cast<const sockaddr_in*>(address);
    SOCKET spare = spared ? TakeSpare(*target) : INVALID_SOCKET;
    int code = 0;
    if (spare != INVALID_SOCKET) {
        closesocket(socket);
        socket = spare;
    } else if (connect(socket, address, length) == SOCKET_ERROR && (code = WSAGetLastError()) != WSAEWOULDBLOCK) {
        return code;
    }
    // The next download's connection is opened after this one's, so that a
    // server sees them in the order they are used. A connect that found none
    // opens two, so that the stock keeps up with downloads begun together (a
    // release's texts, the first files).
    if (spared) {
        AddSpare(*target);
        if (spare == INVALID_SOCKET)
            AddSpare(*target);
    }
    // As long as the system tries, as a blocking connect would.
    if ((code = Await(socket, true, 0)) != 0)
        return code;
    int failure = 0;
    int size = sizeof failure;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size) == SOCKET_ERROR)
        return WSAGetLastError();
    return failure;
}

int SocketControl::Receive(SOCKET socket, char* buffer, int size)
{
    for (;;) {
        int got = recv(socket, buffer, size, 0);
        if (got != SOCKET_ERROR)
            return got;
        int code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK)
            code = Await(socket, false, ReceiveLimitMs);
        if (code != 0) {
            WSASetLastError(code);
            return SOCKET_ERROR;
        }
    }
}

int SocketControl::Await(SOCKET socket, bool connecting, DWORD limitMs) const
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (!launcher->load() || !run->load())
            return E_ABORT;
        fd_set ready, failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket, &ready);
        FD_SET(socket, &failed);
        timeval step = {0, StepMicroseconds};
        // A failed connect is reported among the sockets with an exception.
        int count = select(0, connecting ? NULL : &ready, connecting ? &ready : NULL, connecting ? &failed : NULL,
                           &step);
        if (count == SOCKET_ERROR)
            return WSAGetLastError();
        if (count > 0)
            return 0;
        if (limitMs != 0 && GetTickCount() - start >= limitMs)
            return WSAETIMEDOUT;
    }
}

SOCKET SocketControl::TakeSpare(const sockaddr_in& address)
{
    Locked held(lock);
    const DWORD now = GetTickCount();
    for (size_t i = 0; i < spares.size();) {
        Spare spare = spares[i];
        const bool stale = now - spare.opened >= SpareLifeMs;
        if (!stale && !SameAddress(spare.address, address)) {
            ++i;
            continue;
        }
        spares.erase(spares.begin() + static_cast<std::ptrdiff_t>(i));
        if (!stale && LookAt(spare.socket) != ClosedOrFailed)
            return spare.socket;
        closesocket(spare.socket);
    }
    return INVALID_SOCKET;
}

void SocketControl::AddSpare(const sockaddr_in& address)
{
    Locked held(lock);
    if (spares.size() >= mostSpares)
        return;
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket == INVALID_SOCKET)
        return;
    Prepare(socket);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
        closesocket(socket);
        return;
    }
    spares.push_back(Spare{socket, address, GetTickCount()});
}
