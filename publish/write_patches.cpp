// Making, checking and writing the patches of a new release.
#include "publish/write_patches.h"

#include <map>
#include <system_error>

#include "publish/compress.h"
#include "publish/list.h"
#include "publish/patch_make.h"
#include "publish/platform.h"
#include "publish/progress.h"
#include "publish/report.h"
#include "publish/sign.h"
#include "rules/md5.h"
#include "rules/patch_index.h"

namespace fs = std::filesystem;

namespace {

// A patch kept for the new release.
struct MadePatch {
    PatchEntry entry;
    std::string bytes;
};

// Results of ReadNewVersion and ReadOldVersion.
enum VersionResult {
    kVersionRead = 0,
    kVersionNotRead = 1,
    kVersionTooLarge = 2,   // above the patch limit
};

// Reads the new version of planned into bytes. Returns a VersionResult:
// kVersionRead, kVersionNotRead after reporting that it can't be read or
// changed since it was digested, kVersionTooLarge.
int ReadNewVersion(const PlannedFile& planned, std::string& bytes)
{
    if (planned.digest.size > kPatchFileLimit)
        return kVersionTooLarge;
    // The game folder may hold links: the file they name is read.
    std::error_code ec;
    fs::path source = fs::canonical(planned.file.source, ec);
    if (ec || ReadWholeFile(source, bytes, kPatchFileLimit) != kReadDone) {
        PrintError("file " + Quoted(planned.file.displayName) + ": can't be read");
        return kVersionNotRead;
    }
    if (bytes.size() != planned.digest.size || Md5OfBytes(bytes.data(), bytes.size()) != planned.digest.md5) {
        PrintError("file " + Quoted(planned.file.displayName) + ": changed while it was published");
        return kVersionNotRead;
    }
    return kVersionRead;
}

// Unpacks the kept version from the first of its archives that still holds
// it, read through the descriptor it is checked by. Returns a VersionResult:
// kVersionRead, kVersionNotRead when none does, kVersionTooLarge.
int ReadOldVersion(const KeptVersion& version, std::string& bytes)
{
    for (const auto& archive : version.archives) {
        OpenedFile opened;
        ArchiveFacts facts;
        int read = opened.Open(archive.first) != 0 ? kArchiveUnreadable
                                                   : ReadArchive(opened, true, facts, &bytes, kPatchFileLimit);
        if (read == kArchiveTooLarge)
            return kVersionTooLarge;
        if (read == kArchiveRead && facts.oneMember && facts.md5 == version.oldMd5 &&
            (archive.second.empty() || facts.sha256 == archive.second))
            return kVersionRead;
    }
    return kVersionNotRead;
}

// Makes the patch from oldBytes to newBytes and decodes it once. Returns 0
// when it gives exactly newBytes (newMd5), 1 otherwise.
int MakeCheckedPatch(const std::string& oldBytes, const std::string& newBytes, const std::string& newMd5,
                     std::string& patch)
{
    std::string md5;
    uint64_t size = 0;
    if (MakePatch(oldBytes, newBytes, kPatchLevel, patch) != kPatchMade ||
        DecodePatch(oldBytes, patch, newBytes.size(), md5, size) != kPatchDecoded)
        return 1;
    return md5 == newMd5 && size == newBytes.size() ? 0 : 1;
}

// Makes the patch from the kept version, when it is worth its bytes, into
// made. notes receive why a patch could not be made. Returns nothing.
void MakeOne(const ReleasePlan& plan, const KeptVersion& version, const std::string& newBytes, uint64_t archiveSize,
             std::vector<MadePatch>& made, std::vector<std::string>& notes)
{
    const PlannedFile& planned = plan.files[version.file];
    std::string what = "patch of " + QuotedCp932(planned.file.name) + " from MD5 " + version.oldMd5 + ": ";
    std::string oldBytes, patch;
    int read = ReadOldVersion(version, oldBytes);
    if (read != kVersionRead) {
        std::string why = read == kVersionTooLarge ? "that version is above 1 GiB"
                                                   : "no intact archive holds that version";
        notes.push_back(what + why + ", not made");
        return;
    }
    if (MakeCheckedPatch(oldBytes, newBytes, planned.digest.md5, patch) != 0) {
        notes.push_back(what + "zstd did not give back the new file, not kept");
        return;
    }
    // Not worth a second download path unless it clearly beats the archive.
    if (patch.size() > archiveSize / 2)
        return;
    PatchEntry entry{planned.file.name, planned.digest.md5, version.oldMd5, oldBytes.size()};
    made.push_back(MadePatch{entry, std::move(patch)});
}

// Makes the patches of plan worth their bytes into made. Returns 0, or 1
// after reporting that a game file can't be read or changed.
int MakePatches(const ReleasePlan& plan, const WriteTotals& totals, std::vector<MadePatch>& made,
                std::vector<std::string>& notes)
{
    ProgressLine progress("making patches", plan.keptVersions.size());
    std::string newBytes;
    size_t loaded = SIZE_MAX;
    int state = kVersionRead;
    for (const KeptVersion& version : plan.keptVersions) {
        if (version.file != loaded) {
            loaded = version.file;
            state = ReadNewVersion(plan.files[loaded], newBytes);
            if (state == kVersionNotRead)
                return 1;
            if (state == kVersionTooLarge)
                notes.push_back("file " + QuotedCp932(plan.files[loaded].file.name) + ": above 1 GiB, no patches");
        }
        if (state == kVersionRead)
            MakeOne(plan, version, newBytes, totals.archiveSizes[version.file], made, notes);
        progress.Step(plan.files[version.file].digest.size);
    }
    return 0;
}

// Returns for each patch base the archive bytes its players save by the patches.
std::vector<std::pair<std::string, uint64_t>> Savings(const ReleasePlan& plan, const WriteTotals& totals,
                                                      const std::vector<MadePatch>& made)
{
    std::map<std::pair<std::string, std::string>, uint64_t> saved;
    for (size_t i = 0; i < plan.files.size(); i++)
        for (const MadePatch& patch : made)
            if (patch.entry.name == plan.files[i].file.name)
                saved[{patch.entry.name, patch.entry.oldMd5}] = totals.archiveSizes[i] - patch.bytes.size();
    std::vector<std::pair<std::string, uint64_t>> savedBy;
    for (const PatchBase& base : plan.patchBases) {
        uint64_t bytes = 0;
        for (const auto& entry : base.list) {
            auto found = saved.find(entry);
            bytes += found == saved.end() ? 0 : found->second;
        }
        savedBy.emplace_back(base.release, bytes);
    }
    return savedBy;
}

}  // namespace

int WritePatches(NewFolder& folder, const ReleasePlan& plan, WriteTotals& totals,
                 std::vector<ReleaseFile>& sums)
{
    std::vector<MadePatch> made;
    if (MakePatches(plan, totals, made, totals.notes) != 0)
        return 1;
    totals.savedBy = Savings(plan, totals, made);
    if (made.empty())
        return 0;
    std::vector<PatchEntry> entries;
    std::vector<ReleaseFile> patchSums;
    for (const MadePatch& patch : made) {
        std::string name = PatchFileName(patch.entry.name, patch.entry.oldMd5);
        if (WriteNewFile(folder, PathBelow(fs::path(), name), patch.bytes) != 0)
            return 1;
        Sha256Stream sum;
        sum.Add(patch.bytes.data(), patch.bytes.size());
        patchSums.push_back(ReleaseFile{name, sum.Finish(), patch.bytes.size()});
        entries.push_back(patch.entry);
        totals.patches++;
        totals.patchBytes += patch.bytes.size();
    }
    std::string index = PatchIndexText(entries);
    if (WriteNewFile(folder, PatchIndexName, index) != 0)
        return 1;
    Sha256Stream indexSum;
    indexSum.Add(index.data(), index.size());
    sums.push_back(ReleaseFile{PatchIndexName, indexSum.Finish(), index.size()});
    sums.insert(sums.end(), patchSums.begin(), patchSums.end());
    return 0;
}
