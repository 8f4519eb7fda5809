// Uploading OUT_DIR to an object store or any other remote that rclone knows,
// in the only order that keeps every launcher on a complete release.
#pragma once
#include <filesystem>
#include <string>

struct PushOptions {
    std::filesystem::path outDir;
    std::string remote;   // rclone's "name:path" of OUT_DIR's copy
    bool prune = false;   // remove remote release folders that OUT_DIR no longer keeps
};

// Uploads the files of every release folder of OUT_DIR that the remote lacks,
// then the preload text (or removes the remote's when OUT_DIR has none), then
// the resource-information text; with prune, then removes the remote release
// folders that OUT_DIR no longer keeps, never the live or the preloaded one.
// Holds the lock of OUT_DIR meanwhile. A failed step stops the push, so the
// remote never names a release that is not wholly there. Returns kExitDone,
// kExitRefused when refused (nothing uploaded), kExitFailed when a step
// failed (exit_codes.h).
int Push(const PushOptions& options);
