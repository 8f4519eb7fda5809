// Downloads that a build runs several at once: their sockets never block, so
// that closing the launcher ends every one of them within a second. The plain
// launcher installs no control, and its sockets block as they always did.
#pragma once
#include <windows.h>

class DownloadControl {
public:
    virtual ~DownloadControl() = default;
    // Readies a new socket for Connect and Receive.
    virtual void Prepare(SOCKET socket) = 0;
    // connect, ending early once the downloads must stop; socket may be
    // replaced by one already connected to address (the one given is then
    // closed). Returns 0, E_ABORT, or the Winsock code of the failed connect.
    virtual int Connect(SOCKET& socket, const sockaddr* address, int length) = 0;
    // recv, waiting at most 10 s for data and ending early once the downloads
    // must stop. Returns recv's count, or SOCKET_ERROR with the code (E_ABORT,
    // WSAETIMEDOUT or recv's own) for WSAGetLastError.
    virtual int Receive(SOCKET socket, char* buffer, int size) = 0;
};

// Installs control for every download that begins from now on, on any thread
// (null: none). With a control, a 503 or 429 answer also ends a download at
// once with HttpBusy, its Retry-After kept, instead of being taken for a redirect.
void SetDownloadControl(DownloadControl* control);

// Returns the control installed, null when there is none.
DownloadControl* GetDownloadControl();
