// Patches made with zstd's patch-from method, found through the release's
// patch index ("patches.txt").
#pragma once
#include <string>
#include <vector>
#include "common/critical_section.h"
#include "rules/patch_index.h"
#include "update/patch_source.h"

class ZstdPatches : public PatchSource {
public:
    // The index is fetched at the first lookup of the run; an index that is
    // missing, malformed or not as the release states means no patches. A
    // local file above PatchFileCap has none.
    std::string PatchFor(const ReleaseCheck& release, const std::string& name, const std::string& newMd5,
                         const std::string& localMd5) override;
    int Apply(HANDLE patch, const char* oldPath, const char* newPath) override;

private:
    CriticalSection lock;   // over fetched and index
    bool fetched = false;
    std::vector<PatchEntry> index;
};
