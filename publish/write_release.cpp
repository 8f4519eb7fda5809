// Writing a planned release folder, under a temporary name until it is complete.
#include "publish/write_release.h"

#include <stdio.h>
#include <system_error>
#include <vector>

#include "publish/kept_release.h"
#include "publish/new_file.h"
#include "publish/platform.h"
#include "publish/progress.h"
#include "publish/releases.h"
#include "publish/report.h"
#include "publish/sign.h"
#include "publish/state.h"
#include "publish/write_patches.h"
#include "rules/release_sums.h"

namespace fs = std::filesystem;

int WriteNewFile(NewFolder& folder, const fs::path& relative, const std::string& bytes)
{
    NewFile file;
    std::string why = "can't be written";
    if (folder.Create(relative, file, why) != 0 || file.Write(bytes.data(), bytes.size()) != 0 ||
        file.Finish() != 0) {
        PrintError("file " + Quoted(relative.u8string()) + " of the new release: " + why + "; refused");
        return 1;
    }
    return 0;
}

// Copies the bytes of source, which were checked and gave checked, into the
// new file relative, hashing what is written. Returns 0, or 1 after reporting
// the failure (the bytes changed meanwhile, or the copy can't be written).
static int CopyArchive(NewFolder& folder, const fs::path& relative, OpenedFile& source, const ArchiveFacts& checked)
{
    NewFile file;
    std::string why = "can't be written";
    Sha256Stream sha256;
    std::vector<char> buffer(1 << 16);
    uint64_t offset = 0;
    long long n = 0;
    if (folder.Create(relative, file, why) == 0)
        while ((n = source.ReadAt(offset, buffer.data(), buffer.size())) > 0) {
            sha256.Add(buffer.data(), (size_t)n);
            if (file.Write(buffer.data(), (size_t)n) != 0)
                break;
            offset += (uint64_t)n;
        }
    if (n != 0 || file.Finish() != 0) {
        PrintError("archive " + Quoted(relative.u8string()) + " of the new release: " + why + "; refused");
        return 1;
    }
    if (offset != checked.size || sha256.Finish() != checked.sha256) {
        PrintError("archive " + Quoted(relative.u8string()) + " of an earlier release changed while it was copied; "
                   "refused");
        return 1;
    }
    return 0;
}

// Results of ReuseArchive.
enum ReuseResult {
    kReused = 0,
    kReuseFailed = 1,
    kNotReused = 2,
};

// Puts the earlier archive of planned into place after checking it again
// through the descriptor it is taken from: a hard link of that very file, or
// a copy of its bytes. written receives its size and SHA-256. Returns a
// ReuseResult: kReused, kReuseFailed after reporting a failure, kNotReused
// when it no longer holds what the plan found (it is compressed again then).
static int ReuseArchive(NewFolder& folder, const PlannedFile& planned, const fs::path& relative,
                        ArchiveFacts& written)
{
    OpenedFile source;
    if (source.Open(planned.reuse) != 0 ||
        !ArchiveHolds(source, planned.reuseSha256, planned.digest.md5, written)) {
        printf("archive %s of an earlier release changed since it was checked: compressed again\n",
               Quoted(planned.reuse.u8string()).c_str());
        return kNotReused;
    }
    if (folder.Link(relative, source) == 0)
        return kReused;
    return CopyArchive(folder, relative, source, written) == 0 ? kReused : kReuseFailed;
}

// Compresses one game file into the new file relative. written receives the
// archive's size and SHA-256. Returns 0, or 1 after reporting the failure.
static int CompressArchive(NewFolder& folder, const PlannedFile& planned, const fs::path& relative,
                           ArchiveFacts& written)
{
    NewFile file;
    std::string why;
    if (folder.Create(relative, file, why) != 0) {
        PrintError("archive " + Quoted(relative.u8string()) + " of the new release: " + why + "; refused");
        return 1;
    }
    FileDigest digest;
    int result = CompressFile(planned.file.source, file, digest, written);
    if (result != kCompressed) {
        PrintError(result == kSourceUnreadable ? "file " + Quoted(planned.file.displayName) + ": can't be read"
                               : "archive " + Quoted(relative.u8string()) + ": can't be written");
        return 1;
    }
    // The list states the MD5 of exactly the bytes in the archive.
    if (digest.md5 != planned.digest.md5) {
        PrintError("file " + Quoted(planned.file.displayName) + ": changed while it was published");
        return 1;
    }
    return 0;
}

// Puts every archive into folder: a link to an equal earlier one, or a new
// compression, and adds the SHA-256 and size of each to sums in the list's order.
// Returns 0, or 1 after a failure it has reported.
static int WriteArchives(NewFolder& folder, const std::vector<PlannedFile>& files, WriteTotals& totals,
                         std::vector<ReleaseFile>& sums)
{
    size_t count = 0;
    for (const PlannedFile& planned : files)
        count += planned.reuse.empty() ? 1 : 0;
    ProgressLine progress("compressing", count);
    for (const PlannedFile& planned : files) {
        fs::path relative = PathBelow(fs::path(), planned.file.name + ".gz");
        ArchiveFacts written;
        int reused = planned.reuse.empty() ? kNotReused : ReuseArchive(folder, planned, relative, written);
        if (reused == kReuseFailed ||
            (reused == kNotReused && CompressArchive(folder, planned, relative, written) != 0))
            return 1;
        (reused == kReused ? totals.reused : totals.compressed)++;
        if (reused != kReused)
            progress.Step(planned.digest.size);
        totals.bytesIn += planned.digest.size;
        totals.bytesOut += written.size;
        totals.archiveSizes.push_back(written.size);
        sums.push_back(ReleaseFile{planned.file.name + ".gz", written.sha256, written.size});
    }
    return 0;
}

// Writes SHA256SUMS, the first key's SHA256SUMS.sig and every key's own
// signature file into folder for release number, of the sums and sizes of the
// bytes written. Returns 0, or 1 after a failure it has reported.
static int WriteStatement(NewFolder& folder, const std::vector<ReleaseFile>& sums,
                          const SigningKeys& keys, uint32_t number)
{
    std::string statement = ReleaseSumsText(number, sums), signature;
    if (WriteNewFile(folder, "SHA256SUMS", statement) != 0)
        return 1;
    for (size_t i = 0; i < keys.Count(); i++) {
        if (keys[i].Sign(statement, signature) != 0) {
            PrintError("SHA256SUMS can't be signed");
            return 1;
        }
        if ((i == 0 && WriteNewFile(folder, "SHA256SUMS.sig", signature) != 0) ||
            WriteNewFile(folder, KeySignatureName(keys[i].KeyId()), signature) != 0)
            return 1;
    }
    return 0;
}

int WriteReleaseFolder(const PublishOptions& o, const SigningKeys& keys, const ReleasePlan& plan, WriteTotals& totals)
{
    fs::path temporaryPath = TemporaryReleaseFolder(o.outDir, plan.release);
    NewFolder temporary;
    std::string why;
    std::error_code ec;
    fs::create_directories(temporaryPath.parent_path(), ec);
    if (temporary.Make(temporaryPath, why) != 0) {
        PrintError("release folder " + Quoted(temporaryPath.u8string()) + ": can't be made new (" + why +
                   "); refused");
        return 1;
    }
    // md5.txt first, then the archives in the list's order, each of the bytes written.
    Sha256Stream listSum;
    listSum.Add(plan.listText.data(), plan.listText.size());
    std::vector<ReleaseFile> sums{{"md5.txt", listSum.Finish(), plan.listText.size()}};
    if (WriteArchives(temporary, plan.files, totals, sums) != 0 || WriteNewFile(temporary, "md5.txt", plan.listText) != 0 ||
        WritePatches(temporary, plan, totals, sums) != 0)
        return 1;
    if (keys.Loaded() && WriteStatement(temporary, sums, keys, plan.signedNumber) != 0)
        return 1;
    // The counters are saved before the folder gets its name, so that they
    // never fall behind a release that exists.
    if (WriteState(o.outDir, plan.state) != 0) {
        PrintError("state file " + Quoted(StateFile(o.outDir).u8string()) + ": can't be written");
        return 1;
    }
    fs::path folder = o.outDir / kReleasesFolder / plan.release;
    if (temporary.Name(folder, why) != 0) {
        PrintError("release folder " + Quoted(folder.u8string()) + ": can't be named (" + why + "); refused");
        return 1;
    }
    return 0;
}
