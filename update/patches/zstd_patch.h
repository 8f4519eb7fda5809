// Applying a zstd patch: the old file, mapped, is the prefix the patch refers
// to; the new file is decoded into a file of its own.
#pragma once
#include <windows.h>
#include <stdint.h>

// Results of ApplyZstdPatch.
enum PatchResult {
    PatchApplied = 0,
    PatchNoRoom = 1,       // a file above the cap, or no address space to map it
    PatchDamaged = 2,      // not one whole zstd frame that decodes against the old file
    PatchUnwritable = 3,   // the old file can't be read or the new one can't be written
};

// The largest old or new file that a patch is applied to: both are mapped
// at once, which a 32-bit process can't do for large files.
const uint64_t PatchFileCap = sizeof(void*) == 4 ? (512ull << 20) : (8ull << 30);

// Decodes the patch held open in patch against the file at oldPath into the
// existing, empty file at newPath, which then holds exactly the decoded bytes.
// Returns a PatchResult; newPath holds nothing useful unless PatchApplied.
int ApplyZstdPatch(HANDLE patch, const char* oldPath, const char* newPath);
