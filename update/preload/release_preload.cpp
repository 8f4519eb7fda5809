/*
 * Stages the release named by the preload text while the game runs. Run gets from FindPreloaded
 * the base URL, a check from NextRelease and the filtered list. It then trims the staging folder
 * to the live and preloaded lists and picks the files whose wanted MD5 differs. StageFile stages
 * each one from a patch or else the gzip archive, both downloaded by Fetch through one paced
 * callback. StagedFile answers the update later, under folderLock.
 */
#include "update/preload/release_preload.h"
#include <commctrl.h>
#include "app/launcher_window.h"
#include "common/ansi_lead_byte.h"
#include "http/download.h"
#include "log/log_printf.h"
#include "rules/extension.h"
#include "rules/file_name_check.h"
#include "rules/md5.h"
#include "update/base_url.h"
#include "update/gunzip_file.h"
#include "update/install_verified.h"
#include "update/preload/paced_callback.h"
#include "update/update_parts.h"
#include "update/wait_while_running.h"

static const char Key[] = "BASEURL=http://";

// Returns the base URL that the preload text names, or "" when it is no
// "BASEURL=http://..." text a launcher can use.
static std::string PreloadedBase(const std::string& text)
{
    const size_t key = sizeof Key - 1;
    if (text.compare(0, key, Key) != 0 || text.find('\0') != std::string::npos)
        return std::string();
    return text.substr(sizeof "BASEURL=" - 1);
}

int ReleasePreload::FindPreloaded(const RunFlag* running, UpdateParts& parts, std::string* base,
                                  std::unique_ptr<ReleaseCheck>* release, Manifest* list)
{
    std::string text;
    // Failures other than a 404 are tried again, so that a line down for a
    // moment never throws away what was staged.
    for (HRESULT result; (result = DownloadWholeToString(preloadUrl, text)) != 0; text.clear()) {
        // A 404 means nothing is preloaded: Done with the list empty, so Run only clears staged
        // files of other releases.
        if (result == HttpNotFound)
            return Done;
        WaitWhileRunning(10000, running);
        if (!running->load())
            return Closing;
    }
    *base = PreloadedBase(text);
    if (base->empty() || *base == GetBaseUrl())
        return Done;
    *release = parts.release->NextRelease();
    std::string listText;
    for (int result; (result = (*release)->FetchList(*base, &listText)) != ListAccepted;) {
        // A refused list is no preload either: Done with an empty list, and nothing is shown to
        // the player.
        if (result == ListRefused)
            return Done;
        WaitWhileRunning(10000, running);
        if (!running->load())
            return Closing;
    }
    // Only game-file names that are also safe stay; the rest are dropped silently, so they are
    // neither staged nor kept by KeepOnly.
    for (const auto& entry : ParseKeyValueList(listText, "&", "="))
        if (IsGameFileName(entry.first, IsAnsiLeadByte) && IsSafeFileName(entry.first, IsAnsiLeadByte))
            (*list)[entry.first] = entry.second;
    return Done;
}

int ReleasePreload::Fetch(const RunFlag* running, ArchiveFile& file, const std::string& url, PacedCallback& callback)
{
    for (;;) {
        callback.AddRef();
        HRESULT result = file.Attempt(url, &callback);
        callback.Release();
        // No room is checked first, because the callback aborts for it and that result would
        // otherwise be retried like any other failure.
        if (callback.NoRoom())
            return NoRoom;
        if (!running->load())
            return Closing;
        // Only a 404 is final; any other failure waits 10 s and tries again.
        if (result == 0 || result == HttpNotFound)
            return result == 0 ? Done : Failed;
        WaitWhileRunning(10000, running);
    }
}

int ReleasePreload::StageFile(const RunFlag* running, const std::string& base, const ReleaseCheck& release,
                              PatchSource& patches, UpdateParts& parts, PacedCallback& callback,
                              const std::string& name, const std::string& md5)
{
    const std::string target = StagingFolder::PathOf(name, md5);
    FileIdentity identity;
    // A patch from the player's version: decoded against the file, which is only read.
    const std::string patchName = patches.PatchFor(release, name, md5, parts.digests->LocalMd5(name));
    if (!patchName.empty()) {
        std::unique_ptr<ArchiveJudge> judge = release.JudgeReleaseFile(patchName);
        std::unique_ptr<ArchiveFile> patch = parts.download->Open(patchName, md5, judge.get(), StagingFolderName);
        int fetched = Fetch(running, *patch, base + patchName, callback);
        // Closing and no room end this file; a failed or mismatched patch falls through to the
        // full archive.
        if (fetched == Closing || fetched == NoRoom)
            return fetched;
        Unpack apply = [&](const char* path) { return patches.Apply(patch->Handle(), name.c_str(), path) == 0; };
        // A patch counts only when its download finished, its judge (if any) matched, and the
        // result passed InstallVerified; the patch file is removed either way.
        const bool staged = fetched == Done && (!judge || judge->Matches()) &&
                            InstallVerified(apply, target.c_str(), md5, &identity, nullptr, nullptr) != NotInstalled;
        patch->Remove();
        if (staged)
            return Done;
    }
    std::unique_ptr<ArchiveJudge> judge = release.JudgeArchive(name);
    // A download that needs a temporary file makes it in the staging folder,
    // which shows nothing when it fails: the game is being played.
    std::unique_ptr<ArchiveFile> archive = parts.download->Open(name, md5, judge.get(), StagingFolderName);
    int fetched = Fetch(running, *archive, base + name + ".gz", callback);
    if (fetched == Closing || fetched == NoRoom)
        return fetched;
    // Gunzip always reports success, so InstallVerified's check against md5 alone decides.
    Unpack gunzip = [&](const char* path) {
        GunzipHandle(archive->Handle(), path);
        return true;
    };
    // zlib only ever reads bytes that passed the judge.
    const bool staged = fetched == Done && (!judge || judge->Matches()) &&
                        InstallVerified(gunzip, target.c_str(), md5, &identity, nullptr, nullptr) != NotInstalled;
    archive->Remove();
    return staged ? Done : Failed;
}

int ReleasePreload::Run(HWND window, const RunFlag* running, const Manifest& live, UpdateParts& parts,
                        Manifest* preloaded)
{
    std::string base;
    std::unique_ptr<ReleaseCheck> release;
    // Closing before the preload is known returns 1, so no download is reported as kept.
    if (FindPreloaded(running, parts, &base, &release, preloaded) != Done)
        return 1;
    // Trimmed before the empty check, so a withdrawn preload still clears the staged files of
    // older releases.
    folder.KeepOnly(live, *preloaded);
    if (preloaded->empty() || !running->load())
        return 0;

    // A file is staged when the player's differs from the preloaded release's.
    // A listed one was just brought up to date: it is the live release's.
    std::vector<std::pair<std::string, std::string>> changed;
    for (const auto& entry : *preloaded) {
        const std::string marker = entry.first + ".skipupdate";
        const auto listed = live.find(entry.first);
        // For example, with a.exe at X in the live list and Y in the preloaded one, X differing
        // from Y stages it; for unlisted names the player's file's MD5 is compared instead.
        if ((!parts.release->HonoursSkipMarkers() || GetFileAttributesA(marker.c_str()) == INVALID_FILE_ATTRIBUTES) &&
            (listed != live.end() ? listed->second != entry.second
                                  : !Md5TextEqual(parts.digests->LocalMd5(entry.first), entry.second)))
            changed.push_back(entry);
    }
    // Without the folder nothing can be staged, but returning 0 still reports the preloaded list.
    if (!changed.empty() && !folder.Hold(true))
        return 0;
    HWND overallBar = GetDlgItem(window, OverallBarId);
    PostMessageA(overallBar, PBM_SETRANGE32, 0, static_cast<LPARAM>(changed.size()));
    PostMessageA(overallBar, PBM_SETPOS, 0, 0);
    LogPrintf("PRELOAD %s: %u files to stage\r\n", base.c_str(), static_cast<unsigned>(changed.size()));

    PacedCallback callback(GetDlgItem(window, FileBarId), running, rate);
    std::unique_ptr<PatchSource> patches = parts.patches->ForRelease(base);
    size_t staged = 0;
    int step = Done;
    for (const auto& entry : changed) {
        if (!running->load())
            break;
        // A file already staged with the right bytes moves the bar without a download.
        if (!folder.Holds(entry.first, entry.second)) {
            step = StageFile(running, base, *release, *patches, parts, callback, entry.first, entry.second);
            // A finished file that leaves less than the reserve free is deleted and stops the
            // preload, like a download aborted for room.
            if (step == Done && WorkingVolumeFreeBytes() < PreloadReserveBytes) {
                DeleteFileA(StagingFolder::PathOf(entry.first, entry.second).c_str());
                step = NoRoom;
            }
            if (step == NoRoom) {
                LogPrintf("PRELOAD STOPPED: staging %s would leave less than 1 GiB free\r\n", entry.first.c_str());
                break;
            }
            // A failed file is skipped without moving the bar, so staged falls short of changed
            // and COMPLETE is not logged.
            if (step != Done)
                continue;
            LogPrintf("PRELOAD STAGED %s\r\n", entry.first.c_str());
        }
        PostMessageA(overallBar, PBM_SETPOS, ++staged, 0);
    }
    if (staged == changed.size())
        LogPrintf("PRELOAD COMPLETE %s\r\n", base.c_str());
    folder.Release();
    return 0;
}

std::string ReleasePreload::StagedFile(const std::string& name, const std::string& md5)
{
    const std::string path = StagingFolder::PathOf(name, md5);
    // The update's threads ask at once; Hold(false) opens an existing folder without making it,
    // and the folder stays held for later calls.
    Locked held(folderLock);
    if (!folder.Hold(false) || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::string();
    return path;
}
