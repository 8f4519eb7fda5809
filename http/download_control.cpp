/*
 * Holds one process-wide DownloadControl pointer, read and replaced atomically across threads.
 */
#include "http/download_control.h"
#include <atomic>

static std::atomic<DownloadControl*> installed(nullptr);

void SetDownloadControl(DownloadControl* control)
{
    installed = control;
}

DownloadControl* GetDownloadControl()
{
    return installed;
}
