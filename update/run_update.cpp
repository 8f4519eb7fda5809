// The worker's single pass: fetch the list, bring every .exe and .dll up to
// date, then record the launcher and start the game.
#include <windows.h>
#include <commctrl.h>
#include <string>
#include "app/launcher_window.h"
#include "common/ansi_lead_byte.h"
#include "common/launcher_texts.h"
#include "rules/extension.h"
#include "rules/key_value_list.h"
#include "update/base_url.h"
#include "update/file_error.h"
#include "app/launch_game.h"
#include "update/update_file.h"
#include "update/update_parts.h"
#include "update/wait_while_running.h"

// Fetches the list, retrying every 10 s while running is set. Returns 0 with
// the list in *list (when the launcher is closing, whatever the last attempt
// left there); 1 when the release was refused, after its message.
static int WaitForList(HWND window, const RunFlag* running, ReleaseCheck& release, std::string* list)
{
    const std::string baseUrl = GetBaseUrl();
    for (;;) {
        int result = release.FetchList(baseUrl, list);
        if (result == ListAccepted)
            return 0;
        if (result == ListRefused) {
            ShowFileError(window, running, release.RefusedName(), InvalidSignatureText);
            return 1;
        }
        if (!running->load())
            return 0;
        WaitWhileRunning(10000, running);
    }
}

// Writes the launcher's own path to [STATUS] LAUNCHER of "./config.ini", then
// flushes the system's cached copy of that file.
static void RecordLauncherPath()
{
    static const char ConfigFile[] = "./config.ini";
    char path[MAX_PATH] = "";
    GetModuleFileNameA(NULL, path, sizeof path);
    path[sizeof path - 1] = '\0';
    WritePrivateProfileStringA("STATUS", "LAUNCHER", path, ConfigFile);
    WritePrivateProfileStringA(NULL, NULL, NULL, ConfigFile);
}

int LauncherWindow::RunUpdate()
{
    UpdateParts parts = MakeUpdateParts();
    RunUpdate(parts);
    return 0;
}

void LauncherWindow::RunUpdate(UpdateParts& parts)
{
    parts.files->Begin(&running);
    std::string list;
    if (WaitForList(hwnd, &running, *parts.release, &list) != 0) {
        MarkWorkerFinished();
        return;
    }
    Manifest manifest = ParseKeyValueList(list, "&", "=");
    for (Manifest::iterator entry = manifest.begin(); entry != manifest.end();) {
        if (IsGameFileName(entry->first, IsAnsiLeadByte))
            ++entry;
        else
            entry = manifest.erase(entry);
    }
    const Manifest listed = manifest;

    HWND overallBar = GetDlgItem(hwnd, OverallBarId);
    HWND fileBar = GetDlgItem(hwnd, FileBarId);
    PostMessageA(overallBar, PBM_SETRANGE32, 0, static_cast<LPARAM>(manifest.size()));

    WPARAM begun = 0;
    // The launcher's own program comes first, so that a new launcher brings
    // the rest up to date with its own rules.
    const std::string own = parts.self->OwnName(manifest);
    if (!own.empty() && running.load()) {
        PostMessageA(overallBar, PBM_SETPOS, ++begun, 0);
        int result = parts.files->UpdateOwn(hwnd, fileBar, &running, own, manifest[own], parts);
        if (result == UpdateRestart) {
            parts.digests->LoopEnded();
            PostMessageA(hwnd, WM_CLOSE, 0, 0);
            MarkWorkerFinished();
            return;
        }
        if (result == UpdateNext)
            manifest.erase(own);
    }
    int finished = UpdateNext;
    if (running.load() && (own.empty() || manifest.count(own) == 0)) {
        while (!manifest.empty()) {
            ++begun;
            PostMessageA(overallBar, PBM_SETPOS, begun, 0);
            const std::string& name = manifest.begin()->first;
            if (!parts.release->TakesLibraryAsCurrent(name) &&
                parts.files->Update(hwnd, fileBar, &running, name, manifest.begin()->second, parts) != UpdateNext)
                break;
            manifest.erase(manifest.begin());
            if (!running.load())
                break;
        }
        finished = parts.files->Finish(hwnd, &running);
    }
    parts.digests->LoopEnded();

    if (manifest.empty() && finished == UpdateNext && running.load()) {
        RecordLauncherPath();
        std::string gamePath = parts.release->GamePath();
        LaunchGame("korvan.exe", LauncherCommandLine, gamePath.empty() ? nullptr : gamePath.c_str(),
                   parts.release->OpensGameToEveryone());
        // While the game runs and the window stays open, a build with a preload
        // stages the next release; what either release's downloads kept stays.
        Manifest preloaded;
        if (parts.preload->Run(hwnd, &running, listed, parts, &preloaded) == 0)
            parts.download->UpdateComplete(listed, preloaded);
    }
    MarkWorkerFinished();
}
