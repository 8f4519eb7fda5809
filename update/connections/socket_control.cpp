#include "update/connections/socket_control.h"

namespace {

// How long one select waits before the flags are looked at again.
const long StepMicroseconds = 100000;
// As the plain client's receive time-out: a server silent this long has failed.
const DWORD ReceiveLimitMs = 10000;

}  // namespace

void SocketControl::Prepare(SOCKET socket)
{
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
}

int SocketControl::Connect(SOCKET socket, const sockaddr* address, int length)
{
    // A run that has stopped opens no more connections.
    if (!launcher->load() || !run->load())
        return E_ABORT;
    if (connect(socket, address, length) == 0)
        return 0;
    int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK)
        return code;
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
