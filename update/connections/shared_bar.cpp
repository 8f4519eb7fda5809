#include "update/connections/shared_bar.h"
#include <commctrl.h>

int SharedBar::Begin(HWND bar)
{
    Locked held(lock);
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

void SharedBar::Post(HWND bar)
{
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
