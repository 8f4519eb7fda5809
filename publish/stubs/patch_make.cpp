// The Windows build of korvan-publish has no zstd: it neither makes nor checks patches.
#include "publish/patch_make.h"

std::string PatchesUnavailable()
{
    return "this build of korvan-publish has no zstd; patches need the Linux publisher";
}

int PatchWindowLog(uint64_t, uint64_t)
{
    return kPatchWindowLogMax;
}

int MakePatch(const std::string&, const std::string&, int, std::string&)
{
    return kPatchFailed;
}

int DecodePatch(const std::string&, const std::string&, uint64_t, std::string&, uint64_t&)
{
    return kDecoderMissing;
}
