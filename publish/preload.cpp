// The preload text and golive.
#include "publish/preload.h"

#include <stdio.h>
#include <system_error>

#include "publish/exit_codes.h"
#include "publish/file_write.h"
#include "publish/list.h"
#include "publish/new_file.h"
#include "publish/out_dir_lock.h"
#include "publish/releases.h"
#include "publish/report.h"
#include "publish/resource_info.h"

namespace fs = std::filesystem;

fs::path PreloadFile(const fs::path& resinfo)
{
    return resinfo.parent_path() / kPreloadInfoName;
}

int RemovePreload(const fs::path& resinfo)
{
    std::error_code ec;
    fs::path path = PreloadFile(resinfo);
    // fs::remove returns false without an error when there is no preload text. That case falls
    // through as success.
    if (!fs::remove(path, ec) && ec)
        return 1;
    // The folder is flushed so that the removal survives a crash. A failed flush only counts while
    // the file still exists.
    return SyncFolder(path.parent_path()) == 0 || !fs::exists(path, ec) ? 0 : 1;
}

int GoLive(const fs::path& outDir, const fs::path& resinfo)
{
    OutDirLock lock;
    // The lock comes first, so no publish changes the preload text or the releases while this
    // runs. Its exit code is passed on unchanged.
    int locked = LockOutDir(outDir, lock, "nothing was written");
    if (locked != kExitDone)
        return locked;
    const fs::path preload = PreloadFile(resinfo);
    std::string baseUrl, release, why;
    std::error_code ec;
    // A failed read fills why. An empty why means the text was read but the release it names has
    // no folder under releases, which picks the second message.
    if (ReadNamedRelease(preload, baseUrl, release, why) != kReadDone ||
        !fs::is_directory(outDir / kReleasesFolder / release, ec)) {
        PrintError("nothing is preloaded: the preload text " + Quoted(preload.u8string()) + ": " +
                   (why.empty() ? "names release " + release + ", which is not in " +
                                      Quoted((outDir / kReleasesFolder).u8string())
                                : why) +
                   "; publish the next release with --preload first; refused, nothing was written");
        return kExitRefused;
    }
    // The preload text holds exactly what the resource-information text must.
    std::string text;
    // The resource-information text gets the preload text's bytes exactly.
    if (ReadWholeFile(preload, text) != kReadDone || WriteFileReplacing(resinfo, text) != 0) {
        PrintError("resource-information file " + Quoted(resinfo.u8string()) +
                   ": can't be written; it still names the release it named before");
        return kExitFailed;
    }
    // The removal comes only after the resource-information text is written. If that write fails,
    // the preload text is left where it was.
    if (RemovePreload(resinfo) != 0) {
        PrintError("preload text " + Quoted(preload.u8string()) + ": can't be removed; it names the live release "
                   "now, which launchers ignore");
        return kExitFailed;
    }
    printf("release %s is live: the resource-information text names %s\n", release.c_str(), baseUrl.c_str());
    return kExitDone;
}
