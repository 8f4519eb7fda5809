// One publish at a time into an OUT_DIR: an exclusive lock on its lock file,
// held while the publish plans and writes. POSIX: posix/out_dir_lock.cpp;
// Windows: windows/out_dir_lock.cpp.
#pragma once
#include <stdint.h>
#include <filesystem>
#include <string>

// Results of OutDirLock::Take.
enum LockResult {
    kLockHeld = 0,     // this publish holds the lock
    kLockBusy = 1,     // another process holds it
    kLockFailed = 2,   // the lock file can't be made or locked
};

// Returns the path of the lock file in outDir.
std::filesystem::path LockFile(const std::filesystem::path& outDir);

// Owns the lock (flock on POSIX, a file opened without sharing on Windows);
// the system drops it when the process ends, however it ends.
class OutDirLock {
public:
    OutDirLock() = default;
    ~OutDirLock();
    OutDirLock(const OutDirLock&) = delete;
    OutDirLock& operator=(const OutDirLock&) = delete;

    // Creates outDir and its lock file when missing and takes the lock without
    // waiting. Returns a LockResult: kLockHeld, kLockBusy when another process
    // holds it, kLockFailed when the lock file can't be made or locked (why says how).
    int Take(const std::filesystem::path& outDir, std::string& why);

private:
    intptr_t handle = -1;   // the file descriptor, or the HANDLE
};

// Takes the lock of outDir as OutDirLock::Take does (lock_out_dir.cpp). Returns kExitDone, or an exit code
// (exit_codes.h) after reporting why not; undone says what the refusal left
// undone ("nothing was written").
int LockOutDir(const std::filesystem::path& outDir, OutDirLock& lock, const std::string& undone);
