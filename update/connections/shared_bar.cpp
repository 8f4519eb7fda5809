#include "update/connections/shared_bar.h"
#include <commctrl.h>

// The least time between two posts of a download's progress: downloads side by
// side on a fast line would otherwise fill the window's queue, and a close
// posted behind thousands of bar messages waits for all of them.
static const DWORD PostIntervalMs = 30;

int SharedBar::Begin(HWND bar)
{
    Locked held(lock);
    shown = bar;
    int key = sum.Begin();
    Post(bar);
    ShowWindowAsync(bar, SW_SHOW);
    ShowWindowAsync(GetParent(bar), SW_SHOW);
    return key;
}

void SharedBar::Update(HWND bar, int key, uint64_t held, uint64_t total)
{
    Locked locked(lock);
    sum.Update(key, held, total);
    dirty = true;
    if (GetTickCount() - posted >= PostIntervalMs)
        Post(bar);
}

void SharedBar::End(HWND bar, int key)
{
    Locked held(lock);
    sum.End(key);
    Post(bar);
    if (sum.Idle())
        ShowWindowAsync(bar, SW_HIDE);
}

void SharedBar::Flush()
{
    Locked held(lock);
    if (dirty && shown != NULL)
        Post(shown);
}

void SharedBar::Post(HWND bar)
{
    posted = GetTickCount();
    dirty = false;
    BarState state = sum.Bar();
    PostMessageA(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(state.range));
    PostMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(state.position), 0);
}

SharedBarCallback::SharedBarCallback(HWND fileBar, const RunFlag* running, SharedBar& shared)
    : ProgressCallback(fileBar, running), shared(shared)
{
}

SharedBarCallback::~SharedBarCallback()
{
    AttemptEnded();
}

STDMETHODIMP SharedBarCallback::OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode,
                                           LPCWSTR szStatusText)
{
    switch (ulStatusCode) {
    case BINDSTATUS_BEGINDOWNLOADDATA:
        AttemptEnded();   // a redirect or a second request of the same attempt starts over
        key = shared.Begin(progressBar);
        shared.Update(progressBar, key, ulProgress, ulProgressMax);
        return S_OK;
    case BINDSTATUS_DOWNLOADINGDATA:
        if (!*running)
            return E_ABORT;
        if (key >= 0)
            shared.Update(progressBar, key, ulProgress, ulProgressMax);
        return S_OK;
    case BINDSTATUS_ENDDOWNLOADDATA:
        AttemptEnded();
        return S_OK;
    default:
        return ProgressCallback::OnProgress(ulProgress, ulProgressMax, ulStatusCode, szStatusText);
    }
}

void SharedBarCallback::AttemptEnded()
{
    if (key >= 0)
        shared.End(progressBar, key);
    key = -1;
}
