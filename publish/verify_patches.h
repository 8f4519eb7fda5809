// Checking the patches of a published release against the older versions
// that the other kept releases hold.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "rules/key_value_list.h"
#include "rules/patch_index.h"

// Results of CheckPatches.
enum PatchIndexResult {
    kNoPatchIndex = 0,
    kPatchIndexRead = 1,
    kPatchIndexBroken = 2,
};

// Checks the patch index of release below outDir, when it has one, read as
// the launcher reads it, and each patch: its file is there, its name is listed
// with its new MD5, and it decodes against its older version (unpacked from
// the archive of a kept release that lists it) to that MD5. entries receives
// the index. Returns a PatchIndexResult: kNoPatchIndex, kPatchIndexRead,
// kPatchIndexBroken when the index can't be read or is malformed; problems
// collect what is wrong.
int CheckPatches(const std::filesystem::path& outDir, const std::string& release, const Manifest& list,
                 std::vector<PatchEntry>& entries, std::vector<std::string>& problems);
