// Taking the lock of an OUT_DIR, with the messages of a refusal.
#include "publish/out_dir_lock.h"

#include "publish/exit_codes.h"
#include "publish/report.h"

// Maps the three LockResult values to exit codes: kLockHeld gives kExitDone, kLockBusy gives
// kExitRefused after naming the lock file the other run holds, and any other result gives
// kExitFailed with the reason Take put in why.
int LockOutDir(const std::filesystem::path& outDir, OutDirLock& lock, const std::string& undone)
{
    std::string why;
    int result = lock.Take(outDir, why);
    if (result == kLockBusy)
        PrintError("output folder " + Quoted(outDir.u8string()) + ": another korvan-publish is publishing into "
                   "it or pushing it (it holds " + Quoted(LockFile(outDir).u8string()) + "); refused, " + undone);
    else if (result != kLockHeld)
        PrintError("lock file " + Quoted(LockFile(outDir).u8string()) + ": can't be made or locked (" + why + ")");
    return result == kLockHeld ? kExitDone : result == kLockBusy ? kExitRefused : kExitFailed;
}
