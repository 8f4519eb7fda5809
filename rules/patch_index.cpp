// Reading and writing the index of a release's patches.
#include "rules/patch_index.h"

#include <algorithm>
#include <set>
#include <utility>
#include "rules/extension.h"
#include "rules/file_name_check.h"
#include "rules/line_text.h"

const char PatchIndexName[] = "patches.txt";

namespace {

// The first line must equal this exactly, and PatchIndexText writes it.
const char Header[] = "# korvan patches";
const size_t Md5Digits = 32;

// Returns true when text is 32 lower-case hex digits.
bool IsMd5Text(const std::string& text)
{
    // Upper-case hex digits are refused, so MD5 texts can be compared byte for byte.
    return text.size() == Md5Digits && std::all_of(text.begin(), text.end(), IsLowerHex);
}

// Reads one entry line. Returns 0, or 1 (why says how it is wrong).
int ParseEntry(const std::string& line, size_t number, PatchEntry& entry, std::string* why)
{
    // The layout is: new MD5 at 0-31, a space at 32, old MD5 at 33-64, a space at 65, the size
    // from 66 up to the first two spaces, then the name.
    const size_t sizeBegin = 2 * Md5Digits + 2;
    const size_t names = line.find("  ", sizeBegin);
    if (line.size() < sizeBegin || line[Md5Digits] != ' ' || line[2 * Md5Digits + 1] != ' ' ||
        names == std::string::npos || !IsMd5Text(line.substr(0, Md5Digits)) ||
        !IsMd5Text(line.substr(Md5Digits + 1, Md5Digits)) ||
        !ParseDecimal(line.substr(sizeBegin, names - sizeBegin), 19, INT64_MAX, &entry.oldSize))
        return RefuseLine(why, number, "is not \"<new MD5> <old MD5> <old size>  <name>\"");
    entry.newMd5 = line.substr(0, Md5Digits);
    entry.oldMd5 = line.substr(Md5Digits + 1, Md5Digits);
    // For a size of "1234", the two spaces sit at 70 and the name starts at 72.
    entry.name = line.substr(names + 2);
    if (entry.newMd5 == entry.oldMd5)
        return RefuseLine(why, number, "patches a version into itself");
    // The name must stay below the folder and end in .exe or .dll, judged with Shift-JIS lead
    // bytes.
    if (!IsSafeFileName(entry.name, IsCp932LeadByte) || !IsGameFileName(entry.name, IsCp932LeadByte))
        return RefuseLine(why, number, "names no .exe or .dll below the folder");
    return 0;
}

}  // namespace

std::string PatchFileName(const std::string& name, const std::string& oldMd5)
{
    return name + "." + oldMd5 + ".zst";
}

int ParsePatchIndex(const std::string& text, std::vector<PatchEntry>* out, std::string* why)
{
    // A CR is refused wherever it is, and its line number is one more than the LFs before it.
    size_t cr = text.find('\r');
    if (cr != std::string::npos)
        return RefuseLine(why, 1 + std::count(text.begin(), text.begin() + cr, '\n'), "holds a CR");
    size_t end = text.find('\n');
    if (end == std::string::npos)
        return RefuseLine(why, 1, "does not end with LF");
    // Comparing with length end requires the first line to be exactly Header, with nothing else
    // before its LF.
    if (text.compare(0, end, Header) != 0)
        return RefuseLine(why, 1, std::string("is not \"") + Header + "\"");
    std::vector<PatchEntry> entries;
    // A name may appear with several old MD5s, but each (name, old MD5) pair may appear only once.
    std::set<std::pair<std::string, std::string>> seen;
    size_t number = 2;
    // The loop ends when the last LF is the text's last byte, so a text with only the header line
    // gives no entries.
    for (size_t begin = end + 1; begin < text.size(); begin = end + 1, ++number) {
        end = text.find('\n', begin);
        if (end == std::string::npos)
            return RefuseLine(why, number, "does not end with LF");
        PatchEntry entry;
        if (ParseEntry(text.substr(begin, end - begin), number, entry, why) != 0)
            return 1;
        if (!seen.emplace(entry.name, entry.oldMd5).second)
            return RefuseLine(why, number, "gives a name and old MD5 that an earlier line gives");
        entries.push_back(entry);
    }
    *out = entries;
    return 0;
}

std::string PatchIndexText(const std::vector<PatchEntry>& entries)
{
    std::string text = std::string(Header) + "\n";
    for (const PatchEntry& entry : entries)
        text += entry.newMd5 + " " + entry.oldMd5 + " " + std::to_string(entry.oldSize) + "  " + entry.name + "\n";
    return text;
}

const PatchEntry* FindPatch(const std::vector<PatchEntry>& entries, const std::string& name,
                            const std::string& newMd5, const std::string& oldMd5, uint64_t oldSize)
{
    // A linear search in which all four fields must match, so a file with the right MD5 but
    // another size finds nothing.
    for (const PatchEntry& entry : entries)
        if (entry.name == name && entry.newMd5 == newMd5 && entry.oldMd5 == oldMd5 && entry.oldSize == oldSize)
            return &entry;
    return nullptr;
}
