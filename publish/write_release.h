// Writing a planned release: its folder under a temporary name, then its name.
#pragma once
#include <stdint.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "publish/new_file.h"

#include "publish/key_signatures.h"
#include "publish/plan.h"
#include "publish/publish.h"
#include "publish/sign.h"

struct WriteTotals {
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    int compressed = 0;
    int reused = 0;
    std::vector<uint64_t> archiveSizes;   // of the planned files' archives, in their order
    int patches = 0;
    uint64_t patchBytes = 0;
    // For each release of the plan's patch bases: the archive bytes minus
    // patch bytes that its players no longer download.
    std::vector<std::pair<std::string, uint64_t>> savedBy;
    std::vector<std::string> notes;   // for the report: patches not made, and why
};

// Creates the file relative in folder and writes bytes into it, flushed to the
// disk. Returns 0, or 1 after reporting the failure.
int WriteNewFile(NewFolder& folder, const std::filesystem::path& relative, const std::string& bytes);

// Writes the archives, md5.txt, the patches worth their bytes with their
// index and, with signing keys, the signed statement
// into a temporary folder, saves the counters and gives the folder its release
// name. Returns 0, or 1 after reporting a failure (the temporary folder is
// removed then).
int WriteReleaseFolder(const PublishOptions& options, const SigningKeys& keys, const ReleasePlan& plan,
                       WriteTotals& totals);
