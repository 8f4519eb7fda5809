// The status callback of a preload's downloads: it drives the file bar like
// every download's, and besides keeps the bytes received below a rate, so
// that the game's own traffic keeps the line, and stops a download that
// would leave too little room on the working folder's volume.
#pragma once
#include <stdint.h>
#include "http/progress_callback.h"

// Room a preload always leaves free on the working folder's volume.
const uint64_t PreloadReserveBytes = 1ull << 30;

// Returns the bytes free for this user on the working folder's volume; 0 when
// the system can't tell.
uint64_t WorkingVolumeFreeBytes();

class PacedCallback : public ProgressCallback {
public:
    // At most rate bytes a second (0: no cap).
    PacedCallback(HWND fileBar, const RunFlag* running, uint32_t rate);

    // Drives the bar, then waits, the run flag polled, until the bytes
    // received since the cap last held fit the rate; aborts the download once
    // the launcher closes or when its body would leave less than
    // PreloadReserveBytes free.
    STDMETHODIMP OnProgress(ULONG progress, ULONG progressMax, ULONG status, LPCWSTR text) override;

    // Returns true when the last download was stopped for want of room.
    bool NoRoom() const { return noRoom; }

private:
    const uint32_t rate;
    bool noRoom = false;
    bool begun = false;      // BEGINDOWNLOADDATA seen, no data yet
    ULONG reported = 0;      // the body bytes of the last report
    DWORD mark = 0;          // when the bytes counted began
    uint64_t counted = 0;    // bytes received since mark
};
