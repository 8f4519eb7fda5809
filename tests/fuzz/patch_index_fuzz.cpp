// Fuzzes the one reader of the patch index and its writer: any accepted text
// is written back byte for byte; entries made from the input are read back as
// written exactly when the reader can hold them.
#include <string.h>
#include <set>

#include "rules/extension.h"
#include "rules/file_name_check.h"
#include "rules/md5.h"
#include "rules/patch_index.h"
#include "tests/fuzz/fuzz_check.h"

static bool Same(const PatchEntry& a, const PatchEntry& b)
{
    return a.name == b.name && a.newMd5 == b.newMd5 && a.oldMd5 == b.oldMd5 && a.oldSize == b.oldSize;
}

static void CheckReadThenWritten(const std::string& input)
{
    std::vector<PatchEntry> parsed, again;
    std::string why;
    if (ParsePatchIndex(input, &parsed, &why) != 0) {
        FUZZ_CHECK(why.compare(0, 5, "line ") == 0);
        return;
    }
    const std::string written = PatchIndexText(parsed);
    FUZZ_CHECK(written == input);
    FUZZ_CHECK(ParsePatchIndex(written, &again) == 0 && again.size() == parsed.size());
}

// Each LF-cut piece of the input names an entry whose MD5s and size come from
// the name; pieces may repeat, which the reader refuses.
static void CheckWrittenThenRead(const std::string& input)
{
    std::vector<PatchEntry> entries;
    std::set<std::string> names;
    bool holdable = true;
    for (size_t start = 0; !input.empty() && start <= input.size();) {
        size_t end = input.find('\n', start);
        PatchEntry entry;
        entry.name = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        entry.newMd5 = Md5OfBytes(entry.name.data(), entry.name.size());
        entry.oldMd5 = Md5OfBytes(entry.newMd5.data(), entry.newMd5.size());
        memcpy(&entry.oldSize, entry.newMd5.data(), sizeof entry.oldSize);
        entry.oldSize >>= 1;
        holdable = holdable && entry.name.find('\r') == std::string::npos &&
                   IsSafeFileName(entry.name, IsCp932LeadByte) && IsGameFileName(entry.name, IsCp932LeadByte) &&
                   names.insert(entry.name).second;
        entries.push_back(entry);
        start = end == std::string::npos ? input.size() + 1 : end + 1;
    }
    std::vector<PatchEntry> back;
    FUZZ_CHECK((ParsePatchIndex(PatchIndexText(entries), &back) == 0) == holdable);
    if (!holdable)
        return;
    FUZZ_CHECK(back.size() == entries.size());
    for (size_t i = 0; i < back.size(); ++i)
        FUZZ_CHECK(Same(back[i], entries[i]) &&
                   FindPatch(back, entries[i].name, entries[i].newMd5, entries[i].oldMd5, entries[i].oldSize));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckReadThenWritten(input);
    CheckWrittenThenRead(input);
    return 0;
}
