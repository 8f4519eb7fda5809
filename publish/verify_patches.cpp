// Checking a release's patches the way the launcher will use them.
#include "publish/verify_patches.h"

#include <stdio.h>

#include "publish/compress.h"
#include "publish/list.h"
#include "publish/new_file.h"
#include "publish/patch_make.h"
#include "publish/platform.h"
#include "publish/releases.h"
#include "publish/report.h"

namespace fs = std::filesystem;

namespace {

// The lists of the kept releases, newest first, read once.
struct KeptLists {
    std::vector<std::pair<std::string, Manifest>> lists;

    KeptLists(const fs::path& outDir, const std::string& except)
    {
        std::vector<std::string> names = ListReleases(outDir);
        // Walks ListReleases' order backwards, so older releases come later in lists.
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            std::string text;
            Manifest list;
            // The release being checked is skipped, so a patch's starting version is never taken
            // from its own release; a list that can't be read leaves its release out without any
            // problem.
            if (*name != except && ReadListFile(outDir / kReleasesFolder / *name / "md5.txt", text, list) == kReadDone)
                lists.emplace_back(*name, list);
        }
    }
};

// Unpacks the version of entry that a patch starts from, out of the first kept
// release whose list gives it and whose archive unpacks to exactly it. from
// receives that release. Returns 0, or 1 when no kept release holds it.
int FindOldVersion(const fs::path& outDir, const KeptLists& kept, const PatchEntry& entry, std::string& bytes,
                   std::string& from)
{
    for (const auto& release : kept.lists) {
        auto listed = release.second.find(entry.name);
        // A release is tried only when its list gives the patch's old MD5 for the name; an old
        // size above kPatchFileLimit is never loaded from any release.
        if (listed == release.second.end() || listed->second != entry.oldMd5 || entry.oldSize > kPatchFileLimit)
            continue;
        OpenedFile archive;
        ArchiveFacts facts;
        // The archive must open, unpack within the limit as a single gzip member and give exactly
        // the old MD5 and size; otherwise the next older release is tried.
        if (archive.Open(PathBelow(outDir / kReleasesFolder / release.first, entry.name + ".gz")) == 0 &&
            ReadArchive(archive, true, facts, &bytes, kPatchFileLimit) == kArchiveRead && facts.oneMember &&
            facts.md5 == entry.oldMd5 && bytes.size() == entry.oldSize) {
            from = release.first;
            return 0;
        }
    }
    return 1;
}

// Adds the problems of one patch of the release in folder to problems.
// Returns nothing.
void CheckPatch(const fs::path& outDir, const fs::path& folder, const std::string& release, const Manifest& list,
                const KeptLists& kept, const PatchEntry& entry, std::vector<std::string>& problems)
{
    // The file name carries the old MD5, so each starting version of a file has its own patch.
    std::string file = PatchFileName(entry.name, entry.oldMd5);
    std::string label = "release " + release + ": patch " + QuotedCp932(file) + ": ";
    auto listed = list.find(entry.name);
    // A new MD5 that disagrees with the list is reported, but the patch is still read and decoded.
    if (listed == list.end() || listed->second != entry.newMd5)
        problems.push_back(label + "patches.txt gives new MD5 " + entry.newMd5 + ", the list " +
                           (listed == list.end() ? std::string("does not list the file") : "gives " + listed->second));
    std::string patch, old, from, md5;
    int read = ReadWholeFile(PathBelow(folder, file), patch, kPatchFileLimit);
    if (read != kReadDone) {
        problems.push_back(label + (read == kReadMissing ? "missing" : "can't be read"));
        return;
    }
    // Without a decoder only the presence of the patch file is checked; CheckPatches prints the
    // notice once for the whole index.
    if (!PatchesUnavailable().empty())
        return;
    if (FindOldVersion(outDir, kept, entry, old, from) != 0) {
        // Printed rather than added to problems, so an undecodable starting point does not fail
        // verification.
        printf("%sno kept release holds the version it starts from; not decoded\n", label.c_str());
        return;
    }
    uint64_t size = 0;
    // The decoded output is bounded by kPatchFileLimit, and its MD5 is compared with what
    // patches.txt promises.
    if (DecodePatch(old, patch, kPatchFileLimit, md5, size) != kPatchDecoded)
        problems.push_back(label + "does not decode against the version of release " + from);
    else if (md5 != entry.newMd5)
        problems.push_back(label + "decodes to MD5 " + md5 + ", patches.txt says " + entry.newMd5);
}

}  // namespace

int CheckPatches(const fs::path& outDir, const std::string& release, const Manifest& list,
                 std::vector<PatchEntry>& entries, std::vector<std::string>& problems)
{
    fs::path folder = outDir / kReleasesFolder / release;
    std::string text, why;
    int read = ReadWholeFile(folder / PatchIndexName, text);
    // A release without patches.txt is not a problem, and entries stays untouched.
    if (read == kReadMissing)
        return kNoPatchIndex;
    std::string label = "release " + release + ": " + PatchIndexName + ": ";
    if (read != kReadDone || ParsePatchIndex(text, &entries, &why) != 0) {
        problems.push_back(label + (read != kReadDone ? "can't be read" : why));
        // An unreadable or unparsable index adds one problem; verify.cpp still expects a
        // SHA256SUMS line for it.
        return kPatchIndexBroken;
    }
    if (!PatchesUnavailable().empty())
        printf("%s%s: the patches are not decoded\n", label.c_str(), PatchesUnavailable().c_str());
    // The kept lists are read once here and shared by every patch of this release.
    KeptLists kept(outDir, release);
    for (const PatchEntry& entry : entries)
        CheckPatch(outDir, folder, release, list, kept, entry, problems);
    return kPatchIndexRead;
}
