#include "update/patches/zstd_patches.h"
#include "http/download.h"
#include "update/base_url.h"
#include "update/patches/zstd_patch.h"
#include "update/release_check.h"

// Reads the patch index of the release under baseUrl into *index, no longer
// than the judge of release takes. Returns 0, or 1 when there is none to trust
// (*index left empty).
static int FetchIndex(const ReleaseCheck& release, const std::string& baseUrl, std::vector<PatchEntry>* index)
{
    std::string text;
    std::unique_ptr<ArchiveJudge> judge = release.JudgeReleaseFile(PatchIndexName);
    if (DownloadWholeToString((baseUrl + PatchIndexName).c_str(), text,
                              judge ? judge->MostBytes() : UINT64_MAX) != 0)
        return 1;
    if (judge) {
        judge->Add(text.data(), text.size());
        if (!judge->Matches())
            return 1;
    }
    return ParsePatchIndex(text, index) == 0 ? 0 : 1;
}

// Returns the size of the file at path in *size; false when it can't be read.
static bool LocalSize(const char* path, uint64_t* size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

std::string ZstdPatches::PatchFor(const ReleaseCheck& release, const std::string& name, const std::string& newMd5,
                                  const std::string& localMd5)
{
    // A file above the cap could not be mapped to apply the patch: asking for
    // one would only download what is then thrown away.
    uint64_t localSize = 0;
    if (!LocalSize(name.c_str(), &localSize) || localSize > PatchFileCap)
        return std::string();
    // The first lookup fetches the index; files looked up side by side wait for it.
    Locked held(lock);
    if (!fetched) {
        fetched = true;
        FetchIndex(release, baseUrl.empty() ? std::string(GetBaseUrl()) : baseUrl, &index);
    }
    const PatchEntry* entry = FindPatch(index, name, newMd5, localMd5, localSize);
    return entry ? PatchFileName(entry->name, entry->oldMd5) : std::string();
}

int ZstdPatches::Apply(HANDLE patch, const char* oldPath, const char* newPath)
{
    return ApplyZstdPatch(patch, oldPath, newPath);
}
