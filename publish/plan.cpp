// Planning a release: unchanged, or a new one with its name, numbers and reused archives.
#include "publish/plan.h"

#include <algorithm>

#include "publish/kept_release.h"
#include "publish/list.h"
#include "publish/patch_make.h"
#include "publish/platform.h"
#include "publish/releases.h"
#include "publish/resource_info.h"
#include "publish/report.h"
#include "rules/md5.h"
#include "rules/patch_index.h"

// Returns the content hash of a release: its list and, when signed, the signing keys.
static std::string ContentHash(const std::string& listText, const SigningKeys& keys)
{
    std::string content = listText;
    for (size_t i = 0; i < keys.Count(); i++)
        content += "\nsigned by " + keys[i].Fingerprint();
    return Md5OfBytes(content.data(), content.size());
}

// Returns the number of lines of the release's verified statement that name
// its patch index, when the index read matches its line, and its patches.
static size_t PatchLines(const KeptRelease& release)
{
    auto line = release.statement.sums.find(PatchIndexName);
    std::string text;
    std::vector<PatchEntry> entries;
    if (line == release.statement.sums.end() || ReadWholeFile(release.folder / PatchIndexName, text) != kReadDone ||
        ParsePatchIndex(text, &entries) != 0)
        return 0;
    Sha256Stream sum;
    sum.Add(text.data(), text.size());
    if (sum.Finish() != line->second)
        return 0;
    size_t lines = 1;
    for (const PatchEntry& entry : entries)
        lines += release.statement.sums.count(PatchFileName(entry.name, entry.oldMd5));
    return lines;
}

// Returns true when the release holds exactly this list with intact archives
// and, when signed, a verified statement of just these files with their sizes
// (of the asked number, if one is asked), so publishing it again adds nothing.
static bool ReleaseHolds(const KeptRelease& release, const ReleasePlan& plan, const PublishOptions& o,
                         bool isSigned)
{
    if (!release.hasList || release.listText != plan.listText)
        return false;
    const ReleaseSums& statement = release.statement;
    if (isSigned && (!release.signedByAll || statement.sums.size() != plan.files.size() + 1 + PatchLines(release) ||
                     statement.sizes.size() != statement.sums.size() ||
                     (o.releaseNumber != 0 && release.statement.release != o.releaseNumber)))
        return false;
    std::string sha256;
    for (const PlannedFile& planned : plan.files)
        if (!ArchiveIntact(release, planned.file.name, planned.digest, isSigned, sha256))
            return false;
    return true;
}

// Takes the release that the resource-information text names when it holds
// this very content already. Returns true when it does.
static bool TakeUnchanged(const PublishOptions& o, const PublishInputs& inputs, const std::string& hash,
                          const std::vector<KeptRelease>& kept, ReleasePlan& plan)
{
    std::string namedUrl, named, why;
    if (ReadNamedRelease(o.resinfo, namedUrl, named, why) != kReadDone ||
        ReleaseHash(named) != hash.substr(0, ReleaseHash(named).size()))
        return false;
    for (const KeptRelease& release : kept) {
        if (release.name != named || !ReleaseHolds(release, plan, o, inputs.keys.Loaded()))
            continue;
        plan.release = named;
        plan.unchanged = true;
        plan.renames = namedUrl != ReleaseUrl(o.baseUrl, named);
        return true;
    }
    return false;
}

// Finds for every planned file an intact equal archive in the kept releases,
// newest first, and notes the equal ones found damaged.
static void FindReusableArchives(const std::vector<KeptRelease>& kept, bool isSigned, ReleasePlan& plan)
{
    std::vector<std::string> damagedIn(plan.files.size());
    for (auto release = kept.rbegin(); release != kept.rend(); ++release) {
        for (size_t i = 0; i < plan.files.size(); i++) {
            PlannedFile& planned = plan.files[i];
            auto entry = release->list.find(planned.file.name);
            if (!planned.reuse.empty() || entry == release->list.end() || entry->second != planned.digest.md5)
                continue;
            if (ArchiveIntact(*release, planned.file.name, planned.digest, isSigned, planned.reuseSha256))
                planned.reuse = PathBelow(release->folder, planned.file.name + ".gz");
            else if (damagedIn[i].empty())
                damagedIn[i] = release->name;
        }
    }
    for (size_t i = 0; i < plan.files.size(); i++)
        if (!damagedIn[i].empty())
            plan.notes.push_back("archive " + QuotedCp932(plan.files[i].file.name + ".gz") + " of release " +
                                 damagedIn[i] + " is missing or damaged: " +
                                 (plan.files[i].reuse.empty() ? "compressed again" : "an older intact copy is used"));
}

// Adds archive (with the SHA-256 its statement gives, or empty) as a holder of
// the kept version oldMd5 of planned file i. Returns nothing.
static void AddKeptVersion(ReleasePlan& plan, size_t i, const std::string& oldMd5, const std::filesystem::path& archive,
                           const std::string& sha256)
{
    for (KeptVersion& version : plan.keptVersions)
        if (version.file == i && version.oldMd5 == oldMd5) {
            version.archives.emplace_back(archive, sha256);
            return;
        }
    plan.keptVersions.push_back(KeptVersion{i, oldMd5, {{archive, sha256}}});
}

// Finds the older versions of the planned files in the newest count releases
// that a patch may start from: with isSigned only in releases whose statement
// verifies with the key. Returns nothing.
static void FindKeptVersions(const std::vector<KeptRelease>& kept, bool isSigned, size_t count, ReleasePlan& plan)
{
    for (size_t r = kept.size(); r-- > 0 && r + count >= kept.size();) {
        const KeptRelease& release = kept[r];
        if (!release.hasList)
            continue;
        plan.patchBases.push_back(PatchBase{release.name, release.list});
        if (isSigned && !release.verified)
            continue;
        for (size_t i = 0; i < plan.files.size(); i++) {
            const std::string& name = plan.files[i].file.name;
            auto entry = release.list.find(name);
            auto line = release.statement.sums.find(name + ".gz");
            if (entry == release.list.end() || entry->second == plan.files[i].digest.md5 ||
                (isSigned && line == release.statement.sums.end()))
                continue;
            AddKeptVersion(plan, i, entry->second, PathBelow(release.folder, name + ".gz"),
                           isSigned ? line->second : std::string());
        }
    }
    std::sort(plan.keptVersions.begin(), plan.keptVersions.end(), [&](const KeptVersion& a, const KeptVersion& b) {
        const std::string& x = plan.files[a.file].file.name;
        const std::string& y = plan.files[b.file].file.name;
        return x != y ? x < y : a.oldMd5 < b.oldMd5;
    });
}

// Sets the signed release number: the one the options give, else one above
// the highest that a statement in OUT_DIR verified with any of the keys holds, else 1.
// Returns 0, or 1 after reporting why that number can't be given.
static int ChooseSignedNumber(const PublishOptions& o, const std::vector<KeptRelease>& kept, ReleasePlan& plan)
{
    uint32_t highest = 0;
    plan.firstSigned = true;
    for (const KeptRelease& release : kept)
        if (release.verified) {
            plan.firstSigned = false;
            highest = release.statement.release > highest ? release.statement.release : highest;
        }
    std::string where = "the highest release number that this key signed in " + Quoted(o.outDir.u8string());
    if (o.releaseNumber != 0 && !plan.firstSigned && o.releaseNumber <= highest) {
        PrintError("--release-number " + std::to_string(o.releaseNumber) + ": not above " + std::to_string(highest) +
                   ", " + where + "; launchers that saw that one would refuse it; refused, nothing was written");
        return 1;
    }
    if (o.releaseNumber == 0 && highest == UINT32_MAX) {
        PrintError("release number: the next would pass 4294967295 (" + where +
                   "), the highest a launcher takes; refused, nothing was written");
        return 1;
    }
    plan.signedNumber = o.releaseNumber != 0 ? o.releaseNumber : (plan.firstSigned ? 1 : highest + 1);
    return 0;
}

// Plans a new release: its sequence number (never used before, even by a removed
// release), its name, the archives it reuses and its signed number.
// Returns 0, or 1 after reporting a refusal.
static int PlanNewRelease(const PublishOptions& o, const PublishInputs& inputs, const std::string& hash,
                          const std::vector<KeptRelease>& kept, ReleasePlan& plan)
{
    if (inputs.keys.Loaded() && ChooseSignedNumber(o, kept, plan) != 0)
        return 1;
    unsigned long long sequence = inputs.state.sequence;
    if (sequence >= kSequenceBound) {
        plan.notes.push_back("state file " + Quoted(StateFile(o.outDir).u8string()) + ": sequence " +
                             std::to_string(sequence) + " is not below " + std::to_string(kSequenceBound) + "; ignored");
        sequence = 0;
    }
    for (const KeptRelease& release : kept) {
        unsigned long long n;
        if (ParseReleaseName(release.name, n) && n > sequence)
            sequence = n;
    }
    plan.state.sequence = sequence + 1;
    plan.release = ReleaseName(plan.state.sequence, hash);
    FindReusableArchives(kept, inputs.keys.Loaded(), plan);
    if (o.patches > 0)
        FindKeptVersions(kept, inputs.keys.Loaded(), o.patches, plan);
    return 0;
}

int PlanRelease(const PublishOptions& o, const PublishInputs& inputs, ReleasePlan& plan)
{
    plan.files = inputs.files;
    plan.listText = ListText(inputs.list);
    plan.state = inputs.state;
    std::string hash = ContentHash(plan.listText, inputs.keys);
    std::vector<std::string> ignored;
    std::vector<KeptRelease> kept = ReadKeptReleases(o.outDir, inputs.keys, ignored);
    for (const std::string& name : ignored)
        plan.notes.push_back("entry " + Quoted(name) + " of " + Quoted((o.outDir / kReleasesFolder).u8string()) +
                             ": not a release name within bounds; ignored");
    if (TakeUnchanged(o, inputs, hash, kept, plan))
        return 0;
    return PlanNewRelease(o, inputs, hash, kept, plan);
}
