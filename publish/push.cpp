// korvan-publish push: the checks, the list of release files, then rclone step by step.
#include "publish/push.h"

#include <stdio.h>
#include <algorithm>
#include <system_error>

#include "publish/child_process.h"
#include "publish/exit_codes.h"
#include "publish/out_dir_lock.h"
#include "publish/rclone.h"
#include "publish/releases.h"
#include "publish/report.h"
#include "publish/resource_info.h"

namespace fs = std::filesystem;

namespace {

// What OUT_DIR holds for the remote: the releases the texts name, and the files of every release.
struct PushPlan {
    std::string live;                  // the release the resource-information text names
    std::string preloaded;             // the one the preload text names; empty: no preload text
    std::vector<std::string> releases;
    std::string files;                 // paths below OUT_DIR, one a line
    size_t fileCount = 0;
};

// Returns the problem with a remote argument, or an empty text.
std::string RemoteProblem(const std::string& remote)
{
    if (remote.empty() || remote[0] == '-')
        return "is no rclone remote";
    // A plain folder name would make rclone write to a local folder of that name instead.
    if (remote.find(':') == std::string::npos)
        return "is no rclone remote \"name:path\"";
    return std::string();
}

// Reads the release a text of OUT_DIR names into name and checks that OUT_DIR
// keeps it. Returns 0 (with required false, also when there is no text), or 1
// after reporting the problem.
int ReadNamed(const fs::path& text, bool required, const std::vector<std::string>& releases, std::string& name)
{
    std::string url, why;
    int result = ReadNamedRelease(text, url, name, why);
    if (result == 1 && !required) {
        name.clear();
        return 0;
    }
    if (result == 0 && std::find(releases.begin(), releases.end(), name) == releases.end())
        why = "names release " + name + ", which OUT_DIR does not hold";
    else if (result == 0)
        return 0;
    PrintError(Quoted(text.u8string()) + ": " + why + "; refused, nothing was uploaded");
    return 1;
}

// Adds the regular files below folder (links and other entries are left out)
// as paths below outDir. Returns the number of problems reported: names that
// an object store can't hold as the bytes the launcher asks for.
int AddFiles(const fs::path& outDir, const fs::path& folder, PushPlan& plan)
{
    int problems = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        std::string path = it->path().lexically_relative(outDir).generic_string();
        bool plain = std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < 0x7f; });
        if (!plain) {
            // The launcher asks for code page 932 bytes, which no object store takes as a name.
            PrintError("file " + QuotedCp932(path) + ": a name of bytes beyond ASCII can't be served from an object "
                       "store; refused, nothing was uploaded");
            problems++;
            continue;
        }
        plan.files += path + "\n";
        plan.fileCount++;
    }
    if (ec) {
        PrintError("folder " + Quoted(folder.u8string()) + ": can't be read (" + ec.message() + ")");
        problems++;
    }
    return problems;
}

// Reads what OUT_DIR holds into plan. Returns 0, or 1 after reporting why it can't be pushed.
int PlanPush(const PushOptions& o, PushPlan& plan)
{
    plan.releases = ListReleases(o.outDir);
    if (ReadNamed(ResourceInfoFile(o.outDir), true, plan.releases, plan.live) != 0 ||
        ReadNamed(PreloadInfoFile(o.outDir), false, plan.releases, plan.preloaded) != 0)
        return 1;
    int problems = 0;
    for (const std::string& release : plan.releases) {
        fs::path folder = o.outDir / kReleasesFolder / release;
        // A link would upload whatever it points at, to anyone.
        if (fs::is_symlink(folder)) {
            PrintError("release folder " + Quoted(folder.u8string()) + ": a link; refused, nothing was uploaded");
            problems++;
            continue;
        }
        problems += AddFiles(o.outDir, folder, plan);
    }
    return problems == 0 ? 0 : 1;
}

// Removes the remote release folders that OUT_DIR no longer keeps, never the
// live or the preloaded one, nor a folder of another name. Returns 0, or 1
// after reporting a failure.
int PruneRemote(const PushOptions& o, const PushPlan& plan)
{
    std::vector<std::string> found;
    std::string folder = RemoteJoin(o.remote, kReleasesFolder);
    if (ListRemoteFolders(folder, found) != 0)
        return 1;
    for (const std::string& name : found) {
        unsigned long long sequence;
        if (!ParseReleaseName(name, sequence) || name == plan.live || name == plan.preloaded ||
            std::find(plan.releases.begin(), plan.releases.end(), name) != plan.releases.end())
            continue;
        if (PurgeRemoteFolder(RemoteJoin(folder, name)) != 0)
            return 1;
        printf("removed release %s from the remote\n", name.c_str());
    }
    return 0;
}

}  // namespace

int Push(const PushOptions& o)
{
    std::string problem = RemoteProblem(o.remote);
    if (!problem.empty()) {
        PrintError("remote " + Quoted(o.remote) + ": " + problem + "; refused, nothing was uploaded");
        return kExitRefused;
    }
    if (!ChildProcessesUnavailable().empty()) {
        PrintError("push: " + ChildProcessesUnavailable() + "; refused, nothing was uploaded");
        return kExitRefused;
    }
    if (!fs::is_directory(o.outDir)) {
        PrintError("output folder " + Quoted(o.outDir.u8string()) + ": no such folder; refused, nothing was uploaded");
        return kExitRefused;
    }
    OutDirLock lock;
    // No publish changes OUT_DIR while it is uploaded.
    int locked = LockOutDir(o.outDir, lock, "nothing was uploaded");
    if (locked != kExitDone)
        return locked;
    PushPlan plan;
    if (PlanPush(o, plan) != 0)
        return kExitRefused;

    const char* stopped = "push stopped; the remote's resource-information text names the release it named before";
    if (CopyReleaseFiles(o.outDir, plan.files, o.remote) != 0) {
        PrintError(stopped);
        return kExitFailed;
    }
    printf("release files: %s in %s releases, each on the remote\n", std::to_string(plan.fileCount).c_str(),
           std::to_string(plan.releases.size()).c_str());
    std::string texts = RemoteJoin(o.remote, kTextsFolder);
    // The preload text before the live one, and a stale one gone before the live one changes.
    std::string preloadPath = std::string(kTextsFolder) + "/" + kPreloadInfoName;
    int preload = plan.preloaded.empty() ? DeleteRemoteFile(o.remote, preloadPath)
                                         : CopyText(PreloadInfoFile(o.outDir), RemoteJoin(o.remote, preloadPath));
    if (preload != 0 || CopyText(ResourceInfoFile(o.outDir), RemoteJoin(texts, kResourceInfoName)) != 0) {
        PrintError(stopped);
        return kExitFailed;
    }
    if (!plan.preloaded.empty())
        printf("preloaded: release %s\n", plan.preloaded.c_str());
    printf("live: release %s\n", plan.live.c_str());
    if (o.prune && PruneRemote(o, plan) != 0)
        return kExitFailed;
    return kExitDone;
}
