// Checking published releases the way the launcher will use them.
#pragma once
#include <filesystem>
#include <vector>

struct VerifyOptions {
    std::filesystem::path outDir;
    std::filesystem::path resinfo;   // the resource-information text that names the release
    bool all = false;                // every kept release, not only the named one
    std::vector<std::filesystem::path> keys;   // public keys: check their signatures too; none: don't
};

// Checks the release that the resource-information text names and the one the
// preload text beside it names, which must be above it (with all, every kept
// release): every .exe and .dll entry of its "md5.txt" has its archive,
// which unpacks with zlib's gzip reader to the listed MD5; its patches.txt,
// when it has one, and each patch there; with keys also SHA256SUMS (lines for
// the index and the patches included), each key's signature and its release
// number. Reports every problem found.
// Returns kExitDone when there is none, kExitRefused otherwise.
int Verify(const VerifyOptions& options);
