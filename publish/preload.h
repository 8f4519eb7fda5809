// The preload text: a release published ahead of its day, named beside the
// resource-information text until golive makes it live.
#pragma once
#include <filesystem>
#include <string>

// Returns the preload text's path: "preload-release130.txt" beside the
// resource-information text resinfo.
std::filesystem::path PreloadFile(const std::filesystem::path& resinfo);

// Removes the preload text beside resinfo and flushes its folder. Returns 0
// when it is gone (or was never there), 1 when it is still there.
int RemovePreload(const std::filesystem::path& resinfo);

// Makes the release that the preload text beside resinfo names live: the
// resource-information text takes its bytes in one step, flushed, and only
// then is the preload text removed. Nothing else is written. Returns
// kExitDone, kExitRefused when nothing is preloaded or another publish holds
// outDir (nothing written), kExitFailed when writing failed.
int GoLive(const std::filesystem::path& outDir, const std::filesystem::path& resinfo);
