// Binary patches between two versions of a game file: a zstd frame of the new
// version made with the old one as its referenced prefix. The Linux build has
// libzstd (patch_make.cpp); the Windows build has none and says so (stubs/patch_make.cpp).
#pragma once
#include <stdint.h>
#include <string>

// Neither version of a patched file may be larger: the launcher maps both.
const uint64_t kPatchFileLimit = 1ull << 30;

// The largest window a patch uses; the launcher's decoder allows exactly this much.
const int kPatchWindowLogMax = 30;

// The compression level of patches.
const int kPatchLevel = 19;

// Returns an empty text when this build can make and decode patches, otherwise why it can't.
std::string PatchesUnavailable();

// Returns the window log of a patch between files of these sizes: the
// smallest that covers the larger, within zstd's least and kPatchWindowLogMax.
int PatchWindowLog(uint64_t oldSize, uint64_t newSize);

// Results of MakePatch.
enum MakePatchResult {
    kPatchMade = 0,
    kPatchTooLarge = 1,
    kPatchFailed = 2,
};

// Makes patch, turning oldBytes into newBytes, at level. Returns a
// MakePatchResult: kPatchMade, kPatchTooLarge when a version is larger than
// kPatchFileLimit, kPatchFailed when zstd fails or is missing.
int MakePatch(const std::string& oldBytes, const std::string& newBytes, int level, std::string& patch);

// Results of DecodePatch.
enum DecodeResult {
    kPatchDecoded = 0,
    kPatchUndecodable = 1,
    kDecoderMissing = 2,
};

// Decodes patch against oldBytes as the launcher does: exactly one frame,
// nothing after it, at most limit bytes. md5 and size receive what it decodes
// to. Returns a DecodeResult: kPatchDecoded, kPatchUndecodable when it does
// not decode, kDecoderMissing when this build has no zstd.
int DecodePatch(const std::string& oldBytes, const std::string& patch, uint64_t limit, std::string& md5,
                uint64_t& size);
