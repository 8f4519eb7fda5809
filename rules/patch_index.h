// The index of a release's patches ("patches.txt"): a first line
// "# korvan patches", then one line for each patch,
// "<new MD5> <old MD5> <old size>  <name>\n", saying that the patch file
// PatchFileName(name, old MD5) turns the named file of that MD5 and size into
// the listed version of new MD5. One reader and one writer for the launcher
// and the publisher.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

struct PatchEntry {
    std::string name;      // a listed game file, bytes as listed
    std::string newMd5;    // 32 lower-case hex digits
    std::string oldMd5;    // the version the patch applies to
    uint64_t oldSize = 0;  // and its size in bytes
};

// The index's own name in a release folder.
extern const char PatchIndexName[];

// Returns the name of the patch of name from the version of oldMd5: the name,
// a dot, the old MD5 and ".zst". Like an archive's name, it stays below the
// folder exactly when the listed name does.
std::string PatchFileName(const std::string& name, const std::string& oldMd5);

// Parses text into *out. Returns 0 when it is well formed, 1 otherwise: the
// first line missing, a line without its LF, a CR anywhere, an MD5 that is not
// 32 lower-case hex digits, the same MD5 twice on a line, a size that is not a
// decimal number below 2^63 without leading zeros, a separator other than
// those shown, a name that is not a safe .exe or .dll name (Shift-JIS), or a
// name and old MD5 given twice. When why is given, a refusal says which line
// is wrong and how. *out is left alone on a refusal.
int ParsePatchIndex(const std::string& text, std::vector<PatchEntry>* out, std::string* why = nullptr);

// Returns the index text of entries, in the order given.
std::string PatchIndexText(const std::vector<PatchEntry>& entries);

// Returns the entry that turns name at (oldMd5, oldSize) into newMd5, or null.
const PatchEntry* FindPatch(const std::vector<PatchEntry>& entries, const std::string& name,
                            const std::string& newMd5, const std::string& oldMd5, uint64_t oldSize);
