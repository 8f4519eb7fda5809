// Publishing a game folder for the launcher, step by step: check the inputs,
// plan the release, write its folder, name it, remove old releases, report.
#include "publish/publish.h"

#include <stdio.h>

#include "publish/exit_codes.h"
#include "publish/inputs.h"
#include "publish/out_dir_lock.h"
#include "publish/plan.h"
#include "publish/releases.h"
#include "publish/resource_info.h"
#include "publish/report.h"
#include "publish/write_release.h"

// Writes the resource-information text naming the planned release, in one step.
// Returns 0, or 1 after reporting the failure.
static int NameRelease(const PublishOptions& o, const ReleasePlan& plan)
{
    if (WriteResourceInfo(o.resinfo, o.baseUrl, plan.release) == 0)
        return 0;
    PrintError("resource-information file " + Quoted(o.resinfo.u8string()) + ": can't be written; it still names "
               "the release it named before");
    return 1;
}

// Removes the folders that an interrupted publish left, and says so. Returns nothing.
static void RemoveLeftovers(const PublishOptions& o)
{
    int leftovers = RemoveTemporaryFolders(o.outDir);
    if (leftovers > 0)
        printf("removed %d unfinished release folders of an interrupted publish\n", leftovers);
}

int Publish(const PublishOptions& o)
{
    PublishInputs inputs;
    if (CheckInputs(o, inputs) != 0)
        return kExitRefused;
    OutDirLock lock;
    // No other publish or push plans, writes or reads there meanwhile.
    int locked = LockOutDir(o.outDir, lock, "nothing was written");
    if (locked != kExitDone)
        return locked;
    ReleasePlan plan;
    if (PlanRelease(o, inputs, plan) != 0)
        return kExitRefused;
    RemoveLeftovers(o);
    WriteTotals totals;
    if (!plan.unchanged && WriteReleaseFolder(o, inputs.keys, plan, totals) != 0) {
        PrintError("publish failed; the resource-information text still names the release it named before");
        return kExitFailed;
    }
    // Last and in one step: launchers that start from now on get the new release.
    if (plan.renames && NameRelease(o, plan) != 0)
        return kExitFailed;
    std::vector<std::string> removed = PruneReleases(o.outDir, o.keep, plan.release);
    PrintReport(o, plan, totals, removed);
    return kExitDone;
}
