// Brings one listed file up to date.
#pragma once
#include <windows.h>
#include <string>
#include "common/run_flag.h"
#include "http/progress_callback.h"

struct UpdateParts;

// Results of UpdateFile and UpdateOwnProgram.
enum UpdateResult {
    UpdateNext = 0,      // go on with the next file
    UpdateStop = 1,      // stop the run
    UpdateRestart = 2,   // UpdateOwnProgram: the new launcher took the running one's place
};

// What bringing one file up to date does differently where files come one
// after another (the plain launcher) or side by side.
class FileSteps {
public:
    virtual ~FileSteps() = default;
    // The status callback of the file's downloads.
    virtual IBindStatusCallback& Progress() = 0;
    // A download attempt of the file is about to begin.
    virtual void AttemptBegins() {}
    // A download attempt of the file has ended, whatever its result.
    virtual void AttemptEnded() {}
    // An attempt failed while the launcher runs: waits before the next one.
    // retryAfter is the Retry-After of a busy answer, empty without one.
    virtual void Pause(HWND window, const RunFlag* running, const std::string& retryAfter) = 0;
    // The file can't be installed: name + text tells the player why.
    virtual void Fail(HWND window, const RunFlag* running, const char* name, const char* text) = 0;
};

// One file at a time: the file bar shows its download, a failed attempt shows
// the window and waits 10 s, a failure shows its box at once.
class OneFileSteps : public FileSteps {
public:
    OneFileSteps(HWND fileBar, const RunFlag* running);
    IBindStatusCallback& Progress() override { return callback; }
    void Pause(HWND window, const RunFlag* running, const std::string& retryAfter) override;
    void Fail(HWND window, const RunFlag* running, const char* name, const char* text) override;

private:
    ProgressCallback callback;
};

// Results of CheckListedName.
enum NameCheck {
    NameUsable = 0,    // go on with it
    NameRefused = 1,   // stop the run: "<name> invalid file name" was shown
    NameSkipped = 2,   // a skip marker leaves the file as it is
};

// The checks every listed name gets before anything is fetched for it.
// Returns a NameCheck.
int CheckListedName(HWND window, const RunFlag* running, const std::string& name, UpdateParts& parts);

// Brings a listed file whose name passed CheckListedName up to date: compares,
// then a patch or the archive, verified and installed, steps deciding the
// progress, the pauses and the failure's report. Returns UpdateNext or
// UpdateStop as UpdateFile; throws the int of a message box when no file for
// the archive can be made.
int BringUpToDate(HWND window, const RunFlag* running, const std::string& name, const std::string& expectedMd5,
                  UpdateParts& parts, FileSteps& steps);

// Returns UpdateNext to go on with the next file (skipped, current, or
// replaced and verified) and UpdateStop to stop the run (closing,
// verification failed, bad name).
// name and expectedMd5 are the list's whole key and value: every byte counts,
// so a name holding a NUL is refused rather than cut at it. parts decide where
// the local MD5 comes from, which file the archive is downloaded into and
// whether it is judged before it is unpacked ("<name> invalid signature" when
// it is not the archive expected, or at once when the release signs no
// archive of it; the local file unchanged).
int UpdateFile(HWND window, HWND fileBar, const RunFlag* running, const std::string& name,
               const std::string& expectedMd5, UpdateParts& parts);

// Brings the running launcher's own program, listed as name (the list's key;
// it was found among the files), up to date, after the same name check and
// skip marker as UpdateFile. Returns UpdateNext to go on with the other files
// (current, skipped, or it stays as it is: once replaced in this start by the
// player, it could not step aside, or the new one would not accept this
// release, which the log says), UpdateStop to stop the run as UpdateFile,
// UpdateRestart when the new program took its place: the launcher must start
// it and end.
int UpdateOwnProgram(HWND window, HWND fileBar, const RunFlag* running, const std::string& name,
                     const std::string& expectedMd5, UpdateParts& parts);
// The same with steps of the caller's (a failure still shows its box at once).
int UpdateOwnProgram(HWND window, const RunFlag* running, const std::string& name, const std::string& expectedMd5,
                     UpdateParts& parts, FileSteps& steps);

// Returns true when "<name>.skipupdate" exists (file or directory) and honoured
// is set; a marker not honoured is logged as ignored.
bool IsUpdateSkipped(const char* name, bool honoured = true);
