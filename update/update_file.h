// Brings one listed file up to date.
#pragma once
#include <windows.h>
#include <string>
#include "common/run_flag.h"

struct UpdateParts;

// Results of UpdateFile and UpdateOwnProgram.
enum UpdateResult {
    UpdateNext = 0,      // go on with the next file
    UpdateStop = 1,      // stop the run
    UpdateRestart = 2,   // UpdateOwnProgram: the new launcher took the running one's place
};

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

// Returns true when "<name>.skipupdate" exists (file or directory) and honoured
// is set; a marker not honoured is logged as ignored.
bool IsUpdateSkipped(const char* name, bool honoured = true);
