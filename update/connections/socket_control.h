// The download control of a launcher that runs several downloads at once:
// non-blocking sockets, awaited with select in steps of 100 ms, so that every
// download ends within a fraction of a second once the launcher closes or the
// run stops.
#pragma once
#include "common/run_flag.h"
#include "http/download_control.h"

class SocketControl : public DownloadControl {
public:
    // Downloads stop once either flag is false: the launcher's run flag, or
    // the run's own (cleared when a file fails).
    SocketControl(const RunFlag* launcher, const RunFlag* run) : launcher(launcher), run(run) {}

    void Prepare(SOCKET socket) override;
    int Connect(SOCKET socket, const sockaddr* address, int length) override;
    int Receive(SOCKET socket, char* buffer, int size) override;

private:
    // Waits until socket can be read (or, for a connect, written, or has
    // failed). Returns 0, E_ABORT once the downloads must stop, WSAETIMEDOUT
    // after limitMs (0: no limit), or select's error.
    int Await(SOCKET socket, bool connecting, DWORD limitMs) const;

    const RunFlag* launcher;
    const RunFlag* run;
};
