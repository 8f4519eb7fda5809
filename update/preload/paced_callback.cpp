#include "update/preload/paced_callback.h"
#include "update/wait_while_running.h"

// A receive brings at most this many bytes (the download layer's block): a
// first report above it counts the bytes a resumed download already held.
static const ULONG ReceiveBytes = 65536;

uint64_t WorkingVolumeFreeBytes()
{
    ULARGE_INTEGER available;
    return GetDiskFreeSpaceExA(".", &available, NULL, NULL) ? available.QuadPart : 0;
}

PacedCallback::PacedCallback(HWND fileBar, const RunFlag* running, uint32_t rate)
    : ProgressCallback(fileBar, running), rate(rate)
{
}

STDMETHODIMP PacedCallback::OnProgress(ULONG progress, ULONG progressMax, ULONG status, LPCWSTR text)
{
    HRESULT shown = ProgressCallback::OnProgress(progress, progressMax, status, text);
    if (status == BINDSTATUS_BEGINDOWNLOADDATA) {
        noRoom = WorkingVolumeFreeBytes() < PreloadReserveBytes + progressMax;
        begun = true;
        reported = 0;
        return shown;
    }
    if (status != BINDSTATUS_DOWNLOADINGDATA || shown != S_OK)
        return shown;
    if (noRoom)
        return E_ABORT;
    const ULONG received = begun && progress > ReceiveBytes ? 0 : progress - reported;
    begun = false;
    reported = progress;
    if (rate == 0)
        return S_OK;
    // Bytes that came slower than the cap earn no credit: the count starts
    // afresh whenever it fits the time gone by.
    const DWORD now = GetTickCount();
    counted += received;
    uint64_t due = counted * 1000 / rate;
    if (due <= now - mark) {
        mark = now;
        counted = received;
        due = counted * 1000 / rate;
    }
    const DWORD gone = now - mark;
    if (due > gone)
        WaitWhileRunning(static_cast<DWORD>(due - gone), running);
    return running->load() ? S_OK : E_ABORT;
}
