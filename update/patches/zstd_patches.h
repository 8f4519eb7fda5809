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
    // The patches of the release under baseUrl; empty: the live release's.
    explicit ZstdPatches(std::string baseUrl = std::string()) : baseUrl(std::move(baseUrl)) {}

    // The index is fetched at the first lookup of the run; an index that is
    // missing, malformed or not as the release states means no patches. A
    // local file above PatchFileCap has none.
    std::string PatchFor(const ReleaseCheck& release, const std::string& name, const std::string& newMd5,
                         const std::string& localMd5) override;
    int Apply(HANDLE patch, const char* oldPath, const char* newPath) override;
    std::unique_ptr<PatchSource> ForRelease(const std::string& baseUrl) const override
    {
        return std::unique_ptr<PatchSource>(new ZstdPatches(baseUrl));
    }

private:
    const std::string baseUrl;
    CriticalSection lock;   // over fetched and index
    bool fetched = false;
    std::vector<PatchEntry> index;
};
