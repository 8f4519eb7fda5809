// The file bar shared by downloads that run side by side, and the status
// callback each of them reports to it through.
#pragma once
#include <windows.h>
#include "common/critical_section.h"
#include "http/progress_callback.h"
#include "update/connections/progress_sum.h"

// The file bar: the bytes of every download in flight against their total,
// shown while any download runs.
class SharedBar {
public:
    // A download begins: the bar and its window are shown. Returns its key.
    int Begin(HWND bar);
    void Update(HWND bar, int key, uint64_t held, uint64_t total);
    // The download is over; the bar hides once no other one runs.
    void End(HWND bar, int key);
    // Posts what Update has not posted yet: called now and then by a thread that waits.
    void Flush();

private:
    // Posts the bar's state; called with lock held, so that posts keep their order.
    void Post(HWND bar);

    CriticalSection lock;
    ProgressSum sum;
    HWND shown = NULL;   // the bar of the last download begun
    DWORD posted = 0;    // tick count of the last post
    bool dirty = false;  // an update is not posted yet
};

// One file's downloads, reported to the shared bar.
class SharedBarCallback : public ProgressCallback {
public:
    SharedBarCallback(HWND fileBar, const RunFlag* running, SharedBar& shared);
    ~SharedBarCallback() override;
    STDMETHODIMP OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR szStatusText) override;
    // The attempt is over, however it ended: it leaves the bar.
    void AttemptEnded();

private:
    SharedBar& shared;
    int key = -1;   // the attempt in flight, -1 between attempts
};
