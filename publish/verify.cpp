// Checking published releases the way the launcher will use them.
#include "publish/verify.h"

#include <stdio.h>
#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "publish/compress.h"
#include "publish/exit_codes.h"
#include "publish/key_signatures.h"
#include "publish/launcher_key.h"
#include "publish/list.h"
#include "publish/name_rules.h"
#include "publish/platform.h"
#include "publish/progress.h"
#include "publish/releases.h"
#include "publish/resource_info.h"
#include "publish/report.h"
#include "publish/sign.h"
#include "publish/verify_patches.h"
#include "rules/extension.h"
#include "rules/md5.h"
#include "rules/pe_resource.h"
#include "rules/release_sums.h"

namespace fs = std::filesystem;

// Returns true for 32 lower-case hexadecimal digits, the only MD5 text that
// can equal one the launcher computes.
static bool IsMd5Text(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Adds the problems of one list entry and its archive to problems.
// Returns the size of the archive (0 when there is none).
static uint64_t CheckEntry(const fs::path& folder, const std::string& release, const std::string& name,
                           const std::string& expected, std::vector<std::string>& problems)
{
    std::string entry = "release " + release + ": entry " + QuotedCp932(name) + ": ";
    if (!IsGameFileName(name, IsCp932LeadByte)) {
        problems.push_back(entry + "not an .exe or .dll name, the launcher ignores it");
        return 0;
    }
    std::string nameProblem = NameProblem(name);
    if (!nameProblem.empty()) {
        problems.push_back(entry + nameProblem);
        return 0;
    }
    if (!IsMd5Text(expected))
        problems.push_back(entry + "MD5 text " + Quoted(expected) +
                           " is not 32 lower-case hexadecimal digits, it never matches");
    fs::path archive = PathBelow(folder, name + ".gz");
    std::string label = "release " + release + ": archive " + QuotedCp932(name + ".gz") + ": ";
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) {
        problems.push_back(label + "missing");
        return 0;
    }
    std::string md5, why;
    int result = UnpackedMd5(archive, md5, why);
    if (result == kUnpackNotOpened)
        problems.push_back(label + "can't be opened");
    else if (result == kUnpackFailed)
        problems.push_back(label + "can't be unpacked (" + why + ")");
    else if (IsMd5Text(expected) && !Md5TextEqual(md5, expected))
        problems.push_back(label + "unpacks to MD5 " + md5 + ", the list says " + expected);
    return fs::file_size(archive, ec);
}

// Adds a problem for every line of the statement other than one right line for
// md5.txt, for each listed archive and for each of patchFiles (the patch index
// and patches), and for each of these files without a line.
static void CheckStatementLines(const fs::path& folder, const std::string& label, const Manifest& list,
                                const std::vector<std::string>& patchFiles, const ReleaseSums& sums,
                                std::vector<std::string>& problems)
{
    std::set<std::string> expected{"md5.txt"};
    expected.insert(patchFiles.begin(), patchFiles.end());
    for (const auto& entry : list)
        expected.insert(entry.first + ".gz");
    for (const auto& sum : sums.sums) {
        std::string line = label + "SHA256SUMS line for " + QuotedCp932(sum.first) + ": ";
        if (expected.erase(sum.first) == 0) {
            problems.push_back(line + "not a file of this release");
            continue;
        }
        // The size is that of the bytes hashed: the file may change under its name.
        std::string actual;
        uint64_t size = 0;
        if (Sha256OfFile(PathBelow(folder, sum.first), actual, &size) != 0)
            problems.push_back(line + "the file can't be read");
        else if (actual != sum.second)
            problems.push_back(line + "the file's SHA-256 is " + actual);
        else if (size != sums.sizes.at(sum.first))
            problems.push_back(line + "the file's size is " + std::to_string(size) + ", its size line says " +
                               std::to_string(sums.sizes.at(sum.first)));
    }
    for (const std::string& name : expected)
        problems.push_back(label + "SHA256SUMS has no line for " + QuotedCp932(name));
}

// Adds a problem when the launcher the release lists as name carries no key
// that verifies its statement text as a launcher of that key checks it.
static void CheckListedLauncher(const fs::path& folder, const std::string& label, const std::string& name,
                                const std::string& text, std::vector<std::string>& problems)
{
    OpenedFile archive;
    ArchiveFacts facts;
    std::string program;
    std::vector<std::string> pems;
    int read = archive.Open(PathBelow(folder, name + ".gz")) != 0 ||
                       ReadArchive(archive, true, facts, &program, kLauncherLimit) != kArchiveRead
                   ? PeMalformed : ReadNamedRcdata(program, ReleaseKeyResource, &pems);
    if (read != PeResourcesRead || pems.size() != 1 || !VerifiesForLauncherOf(folder, text, pems[0]))
        problems.push_back(label + "listed " + QuotedCp932(name) + ": " + CarriedKeys(read, pems) +
                           ", which does not verify this release: a launcher replacing itself with it would "
                           "refuse the release");
}

// Checks the signed statement of a release against its files and, when keys
// are given, their signatures; it is read as the launcher reads it. Returns its
// release number, 0 when it is unsigned, can't be read or (with keys) does
// not verify; problems collect what is wrong.
static uint32_t CheckStatement(const fs::path& folder, const std::string& release, const Manifest& list,
                               const std::vector<std::string>& patchFiles, const std::vector<fs::path>& keys,
                               std::vector<std::string>& problems)
{
    std::string label = "release " + release + ": ";
    std::string statement, signature, why;
    std::error_code ec;
    bool present = fs::exists(folder / "SHA256SUMS", ec) || fs::exists(folder / "SHA256SUMS.sig", ec);
    if (!present && keys.empty())
        return 0;
    if (ReadWholeFile(folder / "SHA256SUMS", statement) != kReadDone ||
        ReadWholeFile(folder / "SHA256SUMS.sig", signature) != kReadDone) {
        problems.push_back(label + "not signed (SHA256SUMS or SHA256SUMS.sig missing)");
        return 0;
    }
    bool checked = CheckKeySignatures(folder, label, statement, keys, problems);
    ReleaseSums sums;
    if (ParseReleaseSums(statement, &sums, &why) != 0) {
        problems.push_back(label + "SHA256SUMS: " + why);
        return 0;
    }
    CheckStatementLines(folder, label, list, patchFiles, sums, problems);
    for (const auto& entry : list)
        if (!keys.empty() && IsListedLauncher(entry.first))
            CheckListedLauncher(folder, label, entry.first, statement, problems);
    return checked ? sums.release : 0;
}

// Returns the release number of the folder's statement when it verifies with
// one of the public keys and reads as the launcher reads it; 0 otherwise.
static uint32_t VerifiedNumber(const fs::path& folder, const std::vector<fs::path>& keys)
{
    std::string text;
    ReleaseSums sums;
    if (ReadWholeFile(folder / "SHA256SUMS", text) != kReadDone || !SignedByAny(folder, text, keys) ||
        ParseOlderReleaseSums(text, &sums) != 0)
        return 0;
    return sums.release;
}

// Checks one release folder. Returns the release number of its statement (0:
// unsigned, or not verified with the keys).
static uint32_t CheckRelease(const fs::path& outDir, const std::string& release, const std::vector<fs::path>& keys,
                                       std::vector<std::string>& problems)
{
    fs::path folder = outDir / kReleasesFolder / release;
    std::string text;
    Manifest list;
    int listState = ReadListFile(folder / "md5.txt", text, list);
    if (listState != kReadDone)
        problems.push_back("list " + Quoted((folder / "md5.txt").u8string()) +
                           (listState == kReadMissing ? ": missing" : ": can't be read"));
    uint64_t bytes = 0;
    {
        ProgressLine progress("verifying", list.size());
        for (const auto& entry : list) {
            uint64_t size = CheckEntry(folder, release, entry.first, entry.second, problems);
            bytes += size;
            progress.Step(size);
        }
    }
    std::vector<PatchEntry> patches;
    std::vector<std::string> patchFiles;
    if (listState == kReadDone && CheckPatches(outDir, release, list, patches, problems) != kNoPatchIndex)
        patchFiles.push_back(PatchIndexName);
    for (const PatchEntry& patch : patches)
        patchFiles.push_back(PatchFileName(patch.name, patch.oldMd5));
    uint32_t number = 0;
    if (listState == kReadDone && SigningUnavailable().empty())
        number = CheckStatement(folder, release, list, patchFiles, keys, problems);
    printf("release %s: %llu listed files, %llu archive bytes, %llu patches%s\n", release.c_str(),
           (unsigned long long)list.size(), (unsigned long long)bytes, (unsigned long long)patches.size(),
           number ? (", signed release number " + std::to_string(number)).c_str() : "");
    return number;
}

// Checks the resource-information text. Returns the release it names, empty
// when it names none that exists; problems collect what is wrong.
static std::string CheckResourceInfo(const VerifyOptions& o, std::vector<std::string>& problems)
{
    std::string baseUrl, named, why;
    std::string label = "resource-information file " + Quoted(o.resinfo.u8string()) + ": ";
    if (ReadNamedRelease(o.resinfo, baseUrl, named, why) != kReadDone) {
        problems.push_back(label + why);
        return std::string();
    }
    std::string urlProblem = BaseUrlProblem(baseUrl);
    if (!urlProblem.empty())
        problems.push_back(label + "base URL " + urlProblem);
    std::error_code ec;
    if (!fs::is_directory(o.outDir / kReleasesFolder / named, ec)) {
        problems.push_back(label + "names release " + named + ", which is not in " +
                           Quoted((o.outDir / kReleasesFolder).u8string()));
        return std::string();
    }
    printf("the resource-information text names release %s\n", named.c_str());
    return named;
}

int Verify(const VerifyOptions& o)
{
    std::vector<std::string> problems;
    std::string named = CheckResourceInfo(o, problems);
    std::vector<std::string> releases = ListReleases(o.outDir), checked;
    if (o.all)
        checked = releases;
    else if (!named.empty())
        checked.push_back(named);

    uint32_t highest = 0;   // of the releases older than the one checked
    std::string highestRelease;
    for (const std::string& release : releases) {
        bool check = std::find(checked.begin(), checked.end(), release) != checked.end();
        uint32_t number = 0;
        if (check) {
            number = CheckRelease(o.outDir, release, o.keys, problems);
            if (!o.keys.empty() && number != 0 && number < highest)
                problems.push_back("release " + release + ": signed release number " + std::to_string(number) +
                                   " is below " + std::to_string(highest) + " of the older release " + highestRelease +
                                   "; launchers that saw that one refuse it");
        } else if (!o.keys.empty()) {
            // An older release's verified number still bounds the newer ones.
            number = VerifiedNumber(o.outDir / kReleasesFolder / release, o.keys);
        }
        if (number > highest) {
            highest = number;
            highestRelease = release;
        }
    }
    PrintProblems(problems);
    printf("verified %llu releases: %llu problems\n", (unsigned long long)checked.size(),
           (unsigned long long)problems.size());
    return problems.empty() ? kExitDone : kExitRefused;
}
