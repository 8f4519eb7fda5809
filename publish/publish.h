// Publishing a game folder for the launcher: one release folder of archives and
// list, then the resource-information text that names it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <filesystem>
#include <string>
#include <vector>

struct PublishOptions {
    std::filesystem::path gameDir;
    std::filesystem::path outDir;
    std::filesystem::path resinfo;   // the resource-information text to write
    std::string baseUrl;             // where outDir is served
    size_t keep = 3;                 // releases kept, the new one counted
    std::vector<std::filesystem::path> signKeys;   // private keys, the first one's SHA256SUMS.sig; none: unsigned
    uint32_t releaseNumber = 0;      // signed release number to give; 0: the next
    size_t patches = 0;              // patches from the versions of the newest N releases; 0: none
    bool preload = false;            // name the release in the preload text, not the resource-information text
};

// Writes OUT_DIR/releases/<release>/ with "<name>.gz" for every .exe and .dll of
// the game folder and "md5.txt" (signed: also SHA256SUMS, SHA256SUMS.sig and
// each key's SHA256SUMS.<key id>.sig),
// under a temporary name first, then the resource-information text naming it,
// then removes the oldest releases beyond options.keep. With options.patches,
// the folder also gets the patches worth their bytes and their index. With
// options.preload the preload text names it instead, and the live release
// stays; a live release removes the preload text, whose release is older now.
// Neither named release is ever removed. An unchanged game writes nothing. A lock file in OUT_DIR keeps a second publish out meanwhile. Returns kExitDone, kExitRefused when refused (nothing
// written), kExitFailed when writing failed (exit_codes.h).
int Publish(const PublishOptions& options);
