#include "update/update_file.h"
#include <string>
#include "http/progress_callback.h"
#include "log/log_printf.h"
#include "common/ansi_lead_byte.h"
#include "common/scoped_win.h"
#include "update/base_url.h"
#include "update/file_md5.h"
#include "update/file_error.h"
#include "rules/file_name_check.h"
#include "update/gunzip_file.h"
#include "update/install_verified.h"
#include "rules/md5.h"
#include "update/temp_file.h"
#include "update/update_parts.h"
#include "update/wait_while_running.h"

// Appended to the file name when the unpacked file does not verify. Shift-JIS:
// " invalid md5", then "A restart of the computer may be needed when this error
// appears" and "If Korvan is running, please quit it", each line marked with a
// reference mark.
static const char VerifyFailedText[] =
    " invalid md5\r\n\r\n"
    "\x81\xa6\x82\xb1\x82\xcc\x83\x47\x83\x89\x81\x5b\x82\xaa\x8f\x6f\x82\xe9\x8f\xea"
    "\x8d\x87\x82\xc9\x82\xcd\x83\x52\x83\x93\x83\x73\x83\x85\x81\x5b\x83\x5e\x82\xcc"
    "\x8d\xc4\x8b\x4e\x93\xae\x82\xaa\x95\x4b\x97\x76\x82\xc8\x8f\xea\x8d\x87\x82\xaa"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb7\r\n"
    "\x81\xa6Korvan\x82\xf0\x8b\x4e\x93\xae\x82\xb5\x82\xc4\x82\xa2\x82\xe9\x8f\xea"
    "\x8d\x87\x82\xc9\x82\xcd\x8f\x49\x97\xb9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2\r\n";

// Appended to a listed name that would leave the working directory.
static const char InvalidNameText[] = " invalid file name";

// One download attempt of url into file, judged by judge (may be null),
// reported to steps. Returns the attempt's result.
static HRESULT Attempt(ArchiveFile& file, const std::string& url, ArchiveJudge* judge, FileSteps& steps)
{
    steps.AttemptBegins();
    IBindStatusCallback& callback = steps.Progress();
    callback.AddRef();
    HRESULT result = file.Attempt(url, &callback);
    callback.Release();
    // The bytes queued for the judge are the attempt's memory: freed before
    // the connection goes to another file.
    if (judge)
        judge->Settle();
    steps.AttemptEnded();
    return result;
}

// Tries a patch from name's local version (localMd5) to expectedMd5: one
// download attempt, then the patch is applied and verified like an archive.
// Returns an InstallResult; NotInstalled whenever there is no patch or any
// step fails, name untouched: the archive is taken then, as if no patch existed.
// Stopped when the launcher began closing during the download.
static int InstallByPatch(const RunFlag* running, const char* name, const std::string& expectedMd5,
                          const std::string& localMd5, UpdateParts& parts, FileSteps& steps,
                          FileIdentity* identity, SelfUpdate* ownProgram)
{
    const std::string patchName = parts.patches->PatchFor(*parts.release, name, expectedMd5, localMd5);
    if (patchName.empty())
        return NotInstalled;
    std::unique_ptr<ArchiveJudge> judge = parts.release->JudgeReleaseFile(patchName);
    std::unique_ptr<ArchiveFile> patch = parts.download->Open(patchName, expectedMd5, judge.get());
    HRESULT arrived = Attempt(*patch, std::string(GetBaseUrl()) + patchName, judge.get(), steps);
    // What arrived is kept when downloads resume; once the window is closed,
    // even a whole patch is neither applied nor followed by the archive.
    if (!running->load())
        return Stopped;
    if (arrived != 0)
        return NotInstalled;
    int result = NotInstalled;
    if (!judge || judge->Matches()) {
        Unpack apply = [&](const char* path) { return parts.patches->Apply(patch->Handle(), name, path) == 0; };
        result = InstallVerified(apply, name, expectedMd5, identity, ownProgram, parts.release.get());
    }
    patch->Remove();
    if (result == Installed || result == InstalledUnknown)
        LogPrintf("PATCHED %s\r\n", name);
    return result;
}

// Moves the file that a preload staged for name at expectedMd5 into place
// once the bytes held verify. Returns an InstallResult; NotInstalled when none
// is staged or it does not verify (it is removed then): name is untouched,
// and downloaded as if nothing had been staged.
static int InstallStaged(const char* name, const std::string& expectedMd5, UpdateParts& parts, FileIdentity* identity,
                         SelfUpdate* ownProgram)
{
    const std::string staged = parts.preload->StagedFile(name, expectedMd5);
    if (staged.empty())
        return NotInstalled;
    int result = PlaceVerified(staged.c_str(), name, expectedMd5, identity, ownProgram, parts.release.get());
    if (result == NotInstalled)
        DeleteFileA(staged.c_str());   // a link goes, never what it leads to
    if (result == Installed || result == InstalledUnknown)
        LogPrintf("PRELOADED %s\r\n", name);
    return result;
}

// Downloads the archive at url into archive, retrying after steps' pause while
// the launcher runs. Returns 0 when it has arrived, 1 when the launcher is closing.
static int DownloadArchive(HWND window, const RunFlag* running, const char* name, const std::string& url,
                           ArchiveFile& archive, ArchiveJudge* judge, FileSteps& steps)
{
    LogPrintf("GOING DOWNLOAD %s BEGIN\r\n", name);
    for (;;) {
        HRESULT result = Attempt(archive, url, judge, steps);
        if (result == 0 || !running->load())
            break;
        steps.Pause(window, running, archive.RetryAfter());
    }
    LogPrintf("GOING DOWNLOAD %s END\r\n", name);
    return running->load() ? 0 : 1;
}

// DownloadAndInstall returns an UpdateResult, or this: a new launcher
// verified, but the running one could not step aside and stays.
enum { UpdateOwnStays = 3 };

// Downloads and installs a file whose name was checked (with ownProgram: the
// running launcher's). Returns UpdateNext or UpdateStop as UpdateFile,
// UpdateRestart when the running launcher was replaced, UpdateOwnStays; throws
// when no file for the archive can be made.
static int DownloadAndInstall(HWND window, const RunFlag* running, const std::string& wholeName,
                              const std::string& expectedMd5, UpdateParts& parts, SelfUpdate* ownProgram,
                              FileSteps& steps)
{
    const char* name = wholeName.c_str();
    // The plain launcher makes the archive's file before it compares; a digest
    // source that answers from its records compares first, so that a current
    // file costs nothing more.
    std::string localMd5;
    if (parts.digests->ComparesFirst() && Md5TextEqual(localMd5 = parts.digests->LocalMd5(wholeName), expectedMd5))
        return UpdateNext;
    std::unique_ptr<ArchiveJudge> judge = parts.release->JudgeArchive(wholeName);
    std::unique_ptr<ArchiveFile> archive = parts.download->Open(wholeName, expectedMd5, judge.get());
    if (!parts.digests->ComparesFirst() && Md5TextEqual(localMd5 = parts.digests->LocalMd5(wholeName), expectedMd5))
        return UpdateNext;
    // An archive the release does not sign can never be installed: said at
    // once, before any byte of it or of a patch is fetched.
    if (judge && !judge->Signed()) {
        archive->Remove();
        ShowFileError(window, running, name, InvalidSignatureText);
        return UpdateStop;
    }

    // A file staged before its release went live costs no download; else a patch may do.
    FileIdentity placed;
    int withoutArchive = InstallStaged(name, expectedMd5, parts, &placed, ownProgram);
    if (withoutArchive == NotInstalled)
        withoutArchive = InstallByPatch(running, name, expectedMd5, localMd5, parts, steps, &placed, ownProgram);
    if (withoutArchive == Stopped)
        return UpdateStop;
    if (withoutArchive != NotInstalled) {
        archive->Remove();   // an archive partial of an earlier run is of no more use
        if (withoutArchive != NotPlaced)
            parts.digests->Installed(wholeName, expectedMd5, withoutArchive == Installed ? &placed : nullptr);
        if (ownProgram && withoutArchive == NotPlaced)
            return UpdateOwnStays;
        return ownProgram ? UpdateRestart : UpdateNext;
    }

    std::string url = std::string(GetBaseUrl()) + name + ".gz";
    for (bool discarded = false;; discarded = true) {
        if (DownloadArchive(window, running, name, url, *archive, judge.get(), steps) != 0)
            return UpdateStop;
        const char* failure = nullptr;
        FileIdentity identity;
        int installed = NotInstalled;
        Unpack gunzip = [&](const char* path) {
            GunzipHandle(archive->Handle(), path);
            return true;
        };
        // zlib only ever reads bytes that passed the judge.
        if (judge && !judge->Matches())
            failure = InvalidSignatureText;
        else if ((installed = InstallVerified(gunzip, name, expectedMd5, &identity, ownProgram, parts.release.get())) ==
                 NotInstalled)
            failure = VerifyFailedText;
        if (failure == nullptr) {
            archive->Remove();
            if (installed == NotPlaced)
                return UpdateOwnStays;
            parts.digests->Installed(wholeName, expectedMd5, installed == Installed ? &identity : nullptr);
            return ownProgram ? UpdateRestart : UpdateNext;
        }
        if (!archive->Resumed() || discarded) {
            archive->Remove();
            steps.Fail(window, running, name, failure);
            return UpdateStop;
        }
        // Bytes kept from an earlier attempt may be stale: once more from the first
        // byte, and only once, so that a bad archive behind a cutting server ends in
        // the message rather than in downloads without end.
        archive->Discard();
    }
}

int CheckListedName(HWND window, const RunFlag* running, const std::string& name, UpdateParts& parts)
{
    // The whole name is checked; only then is it used as a C string, which
    // it now is to its last byte.
    if (!IsSafeFileName(name, IsAnsiLeadByte)) {
        ShowFileError(window, running, name.c_str(), InvalidNameText);
        return NameRefused;
    }
    return IsUpdateSkipped(name.c_str(), parts.release->HonoursSkipMarkers()) ? NameSkipped : NameUsable;
}

OneFileSteps::OneFileSteps(HWND fileBar, const RunFlag* running) : callback(fileBar, running) {}

void OneFileSteps::Pause(HWND window, const RunFlag* running, const std::string&)
{
    ShowWindow(window, SW_SHOW);
    WaitWhileRunning(10000, running);
}

void OneFileSteps::Fail(HWND window, const RunFlag* running, const char* name, const char* text)
{
    ShowFileError(window, running, name, text);
}

int BringUpToDate(HWND window, const RunFlag* running, const std::string& name, const std::string& expectedMd5,
                  UpdateParts& parts, FileSteps& steps)
{
    return DownloadAndInstall(window, running, name, expectedMd5, parts, nullptr, steps);
}

int UpdateFile(HWND window, HWND fileBar, const RunFlag* running, const std::string& name,
               const std::string& expectedMd5, UpdateParts& parts)
{
    const int checked = CheckListedName(window, running, name, parts);
    if (checked != NameUsable)
        return checked == NameRefused ? UpdateStop : UpdateNext;
    try {
        OneFileSteps steps(fileBar, running);
        return DownloadAndInstall(window, running, name, expectedMd5, parts, nullptr, steps);
    } catch (int) {
        // The temporary file failed and its message was shown: the run stops.
        return UpdateStop;
    }
}

int UpdateOwnProgram(HWND window, HWND fileBar, const RunFlag* running, const std::string& name,
                     const std::string& expectedMd5, UpdateParts& parts)
{
    OneFileSteps steps(fileBar, running);
    return UpdateOwnProgram(window, running, name, expectedMd5, parts, steps);
}

int UpdateOwnProgram(HWND window, const RunFlag* running, const std::string& name, const std::string& expectedMd5,
                     UpdateParts& parts, FileSteps& steps)
{
    const int checked = CheckListedName(window, running, name, parts);
    if (checked != NameUsable)
        return checked == NameRefused ? UpdateStop : UpdateNext;
    if (!parts.self->MaySwap()) {
        // Once for each start by the player, even when the server changes its mind.
        if (!Md5TextEqual(parts.digests->LocalMd5(name), expectedMd5))
            LogPrintf("SELFUPDATE %s stays as it is in this start\r\n", name.c_str());
        return UpdateNext;
    }
    try {
        int result = DownloadAndInstall(window, running, name, expectedMd5, parts, parts.self.get(), steps);
        return result == UpdateOwnStays ? UpdateNext : result;
    } catch (int) {
        return UpdateStop;
    }
}

bool IsUpdateSkipped(const char* name, bool honoured)
{
    std::string marker = std::string(name) + ".skipupdate";
    if (GetFileAttributesA(marker.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    LogPrintf(honoured ? "SKIPUPDATE %s\r\n" : "SKIPUPDATE IGNORED %s\r\n", name);
    return honoured;
}
