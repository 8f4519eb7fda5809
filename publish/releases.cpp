// Release folders below OUT_DIR/releases: names, listing, removal.
#include "publish/releases.h"
#include "publish/new_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <system_error>


namespace fs = std::filesystem;

const char kReleasesFolder[] = "releases";

static const char kTemporaryPrefix[] = ".tmp-";
// ReleaseName keeps this many leading characters of the hash, and ParseReleaseName accepts exactly
// this many after the dash.
static const size_t kHashDigits = 12;

std::string ReleaseName(unsigned long long sequence, const std::string& hash)
{
    char number[32];
    // Numbers below a million are padded to six digits, and larger ones simply grow. For example,
    // 2 with hash "3fa2c9d1e0b4..." gives "000002-3fa2c9d1e0b4".
    snprintf(number, sizeof number, "%06llu", sequence);
    return std::string(number) + "-" + hash.substr(0, kHashDigits);
}

bool ParseReleaseName(const std::string& name, unsigned long long& sequence)
{
    size_t dash = name.find('-');
    // The dash position equals the digit count, which must be 6 to 18 so that strtoull below never
    // overflows. "000002-3fa2c9d1e0b4" has its dash at 6 and a size of 19 = 6 + 1 + 12.
    if (dash == std::string::npos || dash < 6 || dash > 18 || name.size() != dash + 1 + kHashDigits)
        return false;
    // The first non-digit must be the dash itself, and everything after it must be lower-case
    // hexadecimal.
    if (name.find_first_not_of("0123456789") != dash ||
        name.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos)
        return false;
    sequence = strtoull(name.c_str(), nullptr, 10);
    // "000000-..." is rejected, so every release number is at least 1.
    return sequence > 0;
}

std::string ReleaseHash(const std::string& name)
{
    size_t dash = name.find('-');
    // Everything after the first dash is returned, whatever its length, or nothing when there is
    // no dash.
    return dash == std::string::npos ? std::string() : name.substr(dash + 1);
}

// Returns true when name is that of an unfinished release folder.
static bool IsTemporaryName(const std::string& name)
{
    // The prefix length excludes the terminating NUL. A name shorter than the prefix compares
    // unequal.
    return name.compare(0, sizeof kTemporaryPrefix - 1, kTemporaryPrefix) == 0;
}

std::vector<std::string> ListReleases(const fs::path& outDir, std::vector<std::string>* ignored)
{
    std::vector<std::pair<unsigned long long, std::string>> found;
    std::error_code ec;
    fs::directory_iterator it(outDir / kReleasesFolder, ec), end;
    // A missing or unreadable releases folder, or any later iteration error, ends the loop and
    // keeps what was found so far.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        std::string name = it->path().filename().u8string();
        unsigned long long sequence;
        // An entry whose type can't be read counts as no directory.
        if (it->is_directory(typeError) && ParseReleaseName(name, sequence) && sequence < kSequenceBound)
            found.emplace_back(sequence, name);
        else if (ignored != nullptr && !IsTemporaryName(name))
            ignored->push_back(name);
    }
    // Pairs sort by sequence first, giving numeric order, so "1000000-..." comes after
    // "999999-...".
    std::sort(found.begin(), found.end());
    if (ignored != nullptr)
        std::sort(ignored->begin(), ignored->end());
    std::vector<std::string> names;
    for (const auto& release : found)
        names.push_back(release.second);
    return names;
}

fs::path TemporaryReleaseFolder(const fs::path& outDir, const std::string& name)
{
    return outDir / kReleasesFolder / (kTemporaryPrefix + name);
}

int RemoveTemporaryFolders(const fs::path& outDir)
{
    std::vector<fs::path> leftovers;
    std::error_code ec;
    fs::directory_iterator it(outDir / kReleasesFolder, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (IsTemporaryName(it->path().filename().u8string()) && IsOwnFolder(it->path()))
            leftovers.push_back(it->path());
    int removed = 0;
    for (const fs::path& path : leftovers)
        if (fs::remove_all(path, ec) != static_cast<std::uintmax_t>(-1) && !ec)
            removed++;
    return removed;
}

std::vector<std::string> PruneReleases(const fs::path& outDir, size_t keep, const std::vector<std::string>& keepAlways)
{
    std::vector<std::string> releases = ListReleases(outDir), removed;
    std::error_code ec;
    // Writing "i + keep < size" avoids unsigned wrap-around when keep exceeds the count. With 5
    // releases and keep 2, indexes 0 to 2, the oldest three, are candidates.
    for (size_t i = 0; i + keep < releases.size(); i++) {
        if (std::find(keepAlways.begin(), keepAlways.end(), releases[i]) != keepAlways.end() || !IsOwnFolder(outDir / kReleasesFolder / releases[i]))
            continue;
        fs::remove_all(outDir / kReleasesFolder / releases[i], ec);
        // The error_code overload clears ec on success, so each check sees only this removal.
        // Failed ones are left out of the returned names.
        if (!ec)
            removed.push_back(releases[i]);
    }
    return removed;
}
