// The download control of a launcher that runs several downloads at once:
// non-blocking sockets, awaited with select in steps of 100 ms, so that every
// download ends within a fraction of a second once the launcher closes or the
// run stops.
#pragma once
#include <vector>
#include "common/critical_section.h"
#include "common/run_flag.h"
#include "http/download_control.h"

class SocketControl : public DownloadControl {
public:
    // Downloads stop once either flag is false: the launcher's run flag, or
    // the run's own (cleared when a file fails). With spares > 0 each connect
    // also opens a connection ahead to the same address (two when it found
    // none), up to spares of them, for the next download there to take with
    // its handshake done.
    SocketControl(const RunFlag* launcher, const RunFlag* run, int spares = 0)
        : launcher(launcher), run(run), mostSpares(spares) {}
    // Closes the spares no download took.
    ~SocketControl() override;
    SocketControl(const SocketControl&) = delete;
    SocketControl& operator=(const SocketControl&) = delete;

    // Watches flag as the launcher's run flag from now on.
    void WatchLauncher(const RunFlag* flag) { launcher = flag; }

    void Prepare(SOCKET socket) override;
    int Connect(SOCKET& socket, const sockaddr* address, int length) override;
    int Receive(SOCKET socket, char* buffer, int size) override;

private:
    struct Spare {
        SOCKET socket;
        sockaddr_in address;
        DWORD opened;
    };

    // Waits until socket can be read (or, for a connect, written, or has
    // failed). Returns 0, E_ABORT once the downloads must stop, WSAETIMEDOUT
    // after limitMs (0: no limit), or select's error.
    int Await(SOCKET socket, bool connecting, DWORD limitMs) const;
    // Returns a spare to address that is connecting or connected and not
    // closed by the server, taken from the stock; INVALID_SOCKET when there is none.
    SOCKET TakeSpare(const sockaddr_in& address);
    // Opens one more spare to address, unless the stock is full.
    void AddSpare(const sockaddr_in& address);

    const RunFlag* launcher;
    const RunFlag* run;
    const size_t mostSpares;
    CriticalSection lock;          // over spares
    std::vector<Spare> spares;
};
