// Fuzzes the one reader of SHA256SUMS and its writer. The input is read as a
// statement, and as an older one; then its first four bytes give a release
// number and the rest, cut at LF, the names the writer lists with sizes.
#include <string.h>
#include <set>

#include "rules/md5.h"
#include "rules/release_sums.h"
#include "tests/fuzz/fuzz_check.h"

typedef std::vector<ReleaseFile> Files;

// Returns 64 lower-case hexadecimal digits fixed by name.
static std::string SumFor(const std::string& name)
{
    std::string md5 = Md5OfBytes(name.data(), name.size());
    return md5 + Md5OfBytes(md5.data(), md5.size());
}

// Any text the reader accepts, written again, reads the same and is as long;
// it reads the same as an older statement too. An older statement the reader
// refuses lacks a size.
static void CheckReadThenWritten(const std::string& input)
{
    ReleaseSums parsed, again, older;
    std::string why;
    const bool olderRead = ParseOlderReleaseSums(input, &older) == 0;
    if (ParseReleaseSums(input, &parsed, &why) != 0) {
        FUZZ_CHECK(why.compare(0, 5, "line ") == 0);   // a refusal says where
        FUZZ_CHECK(!olderRead || older.sizes.size() < older.sums.size());
        return;
    }
    FUZZ_CHECK(olderRead && older.sums == parsed.sums && older.sizes == parsed.sizes);
    FUZZ_CHECK(parsed.sizes.size() == parsed.sums.size());
    Files files;
    for (const auto& sum : parsed.sums)
        files.push_back(ReleaseFile{sum.first, sum.second, parsed.sizes.at(sum.first)});
    const std::string written = ReleaseSumsText(parsed.release, files);
    FUZZ_CHECK(written.size() == input.size());
    FUZZ_CHECK(ParseReleaseSums(written, &again) == 0);
    FUZZ_CHECK(again.release == parsed.release && again.sums == parsed.sums && again.sizes == parsed.sizes);
}

// The writer's text reads back as written exactly when the reader can hold
// every line: a name not empty, without CR, not twice.
static void CheckWrittenThenRead(const std::string& input)
{
    uint32_t release = 0;
    memcpy(&release, input.data(), input.size() < 4 ? input.size() : 4);
    const std::string rest = input.size() < 4 ? std::string() : input.substr(4);
    Files files;
    std::set<std::string> names;
    bool holdable = true;
    for (size_t start = 0; !rest.empty() && start <= rest.size();) {
        size_t end = rest.find('\n', start);
        const std::string name = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        holdable = holdable && !name.empty() && name.find('\r') == std::string::npos && names.insert(name).second;
        // Sizes of every length, from 0 to the largest 19 digits hold.
        files.push_back(ReleaseFile{name, SumFor(name), files.size() % 2 ? 9999999999999999999u >> (name.size() % 64)
                                                                        : name.size()});
        start = end == std::string::npos ? rest.size() + 1 : end + 1;
    }
    ReleaseSums back;
    FUZZ_CHECK((ParseReleaseSums(ReleaseSumsText(release, files), &back) == 0) == holdable);
    if (!holdable)
        return;
    FUZZ_CHECK(back.release == release && back.sums.size() == files.size());
    for (const ReleaseFile& file : files)
        FUZZ_CHECK(back.sums.at(file.name) == file.sha256 && back.sizes.at(file.name) == file.size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckReadThenWritten(input);
    CheckWrittenThenRead(input);
    return 0;
}
