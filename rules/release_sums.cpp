// Reading and writing the signed statement of a release ("SHA256SUMS").
#include "rules/release_sums.h"

#include <algorithm>
#include "rules/line_text.h"

namespace {

// Parse compares sizeof Header - 1 bytes, leaving out the NUL; the release number is the rest of
// the first line.
const char Header[] = "# korvan release ";
const char SizeMark[] = "# size ";
// A SHA-256 sum is 32 bytes, two hex digits each.
const size_t SumDigits = 64;

// Reads one "<sum>  <name>" line into result; *name receives the name.
// Returns 0, or 1 (why says how it is wrong).
int ParseSumLine(const std::string& line, size_t number, ReleaseSums& result, std::string* name, std::string* why)
{
    // At least 66 bytes are needed: 64 digits plus the two-space gap. A line of exactly 66 passes
    // here and is refused next for naming nothing.
    if (line.size() < SumDigits + 2 || line.compare(SumDigits, 2, "  ") != 0 ||
        !std::all_of(line.begin(), line.begin() + SumDigits, IsLowerHex))
        return RefuseLine(why, number, "is not \"<64 lower-case hexadecimal digits>  <name>\"");
    if (line.size() == SumDigits + 2)
        return RefuseLine(why, number, "names no file");
    *name = line.substr(SumDigits + 2);
    // emplace leaves the map unchanged and returns false when the name is already a key, so a
    // repeat is refused instead of overwriting.
    if (!result.sums.emplace(*name, line.substr(0, SumDigits)).second)
        return RefuseLine(why, number, "names a file that an earlier line names");
    return 0;
}

// Reads line as "# size <bytes>  <name>" into *size. Returns true when it is one.
bool ParseSizeLine(const std::string& line, const std::string& name, uint64_t* size)
{
    // mark is 7; the digits run from there to the first double space, so "# size 1024  a.exe"
    // gives gap 11 and digits "1024". The rest of the line must equal name byte for byte.
    const size_t mark = sizeof SizeMark - 1;
    size_t gap = line.find("  ", mark);
    return line.compare(0, mark, SizeMark) == 0 && gap != std::string::npos &&
           line.compare(gap + 2, std::string::npos, name) == 0 &&
           ParseDecimal(line.substr(mark, gap - mark), 19, UINT64_MAX, size);
}

// ParseReleaseSums and ParseOlderReleaseSums; older takes sum lines without sizes.
int Parse(const std::string& text, ReleaseSums* out, std::string* why, bool older)
{
    // Parsing fills a local copy that is assigned to *out only on success, so a refusal leaves
    // *out as it was.
    ReleaseSums result;
    size_t cr = text.find('\r');
    if (cr != std::string::npos)
        return RefuseLine(why, 1 + std::count(text.begin(), text.begin() + cr, '\n'), "holds a CR");
    size_t end = text.find('\n');
    const size_t headerSize = sizeof Header - 1;
    if (end == std::string::npos)
        return RefuseLine(why, 1, "does not end with LF");
    if (text.compare(0, headerSize, Header) != 0 || end < headerSize ||
        !ParseReleaseNumber(text.substr(headerSize, end - headerSize), &result.release))
        return RefuseLine(why, 1, "is not \"# korvan release N\" with N from 0 to 4294967295");
    std::string sized;   // the name of the sum line before, whose size line comes next
    size_t number = 2;
    for (size_t begin = end + 1; begin < text.size(); begin = end + 1, ++number) {
        end = text.find('\n', begin);
        if (end == std::string::npos)
            return RefuseLine(why, number, "does not end with LF");
        const std::string line = text.substr(begin, end - begin);
        uint64_t size = 0;
        // A size line counts only right after a sum line and only for that line's name; clearing
        // sized means the next line must be a sum line.
        if (!sized.empty() && ParseSizeLine(line, sized, &size)) {
            result.sizes[sized] = size;
            sized.clear();
            continue;
        }
        // Older statements skip the size: the pending name stays without one and this line is read
        // as a sum line.
        if (!sized.empty() && !older)
            return RefuseLine(why, number, "is not \"# size <bytes>  <name>\" for the file of the line before");
        if (ParseSumLine(line, number, result, &sized, why) != 0)
            return 1;
    }
    // number is now one past the last line, which is where the missing size line belongs.
    if (!sized.empty() && !older)
        return RefuseLine(why, number, "is missing: \"# size <bytes>  <name>\" for the file of the line before");
    *out = result;
    return 0;
}

}  // namespace

// At most 10 digits and a limit of 0xFFFFFFFF keep the value inside uint32_t, so the cast loses
// nothing.
bool ParseReleaseNumber(const std::string& text, uint32_t* number)
{
    uint64_t value = 0;
    if (!ParseDecimal(text, 10, 0xFFFFFFFFu, &value))
        return false;
    *number = static_cast<uint32_t>(value);
    return true;
}

int ParseReleaseSums(const std::string& text, ReleaseSums* out, std::string* why)
{
    return Parse(text, out, why, false);
}

int ParseOlderReleaseSums(const std::string& text, ReleaseSums* out)
{
    return Parse(text, out, nullptr, true);
}

std::string ReleaseSumsText(uint32_t release, const std::vector<ReleaseFile>& files)
{
    // Values are written as given; the text reads back only when every sum is 64 lower-case hex
    // digits and names are non-empty, unique and free of CR and LF.
    std::string text = Header + std::to_string(release) + "\n";
    for (const ReleaseFile& file : files)
        text += file.sha256 + "  " + file.name + "\n" + SizeMark + std::to_string(file.size) + "  " + file.name + "\n";
    return text;
}
