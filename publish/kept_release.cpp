// Release folders already in OUT_DIR, and how far their files can be trusted.
#include "publish/kept_release.h"

#include "publish/list.h"
#include "publish/platform.h"
#include "publish/releases.h"

namespace fs = std::filesystem;

// Sets release.verified when its statement verifies with one of keys and gives
// the SHA-256 of its md5.txt as read (release.statement then holds it), and
// release.signedByAll when it also carries every key's signature as a publish
// with keys writes them. Returns nothing.
static void ReadVerifiedStatement(const SigningKeys& keys, KeptRelease& release)
{
    std::string text;
    bool byAny = false;
    if (!release.hasList || ReadWholeFile(release.folder / "SHA256SUMS", text) != kReadDone)
        return;
    for (size_t i = 0; i < keys.Count() && !byAny; i++)
        byAny = SignedBy(release.folder, text, keys[i]);
    // Statements of publishers before sizes still number and vouch for their releases.
    if (!byAny || ParseOlderReleaseSums(text, &release.statement) != 0)
        return;
    auto line = release.statement.sums.find("md5.txt");
    Sha256Stream sum;
    sum.Add(release.listText.data(), release.listText.size());
    release.verified = line != release.statement.sums.end() && sum.Finish() == line->second;
    release.signedByAll = release.verified && SignedByAll(release.folder, text, keys);
}

std::vector<KeptRelease> ReadKeptReleases(const fs::path& outDir, const SigningKeys& keys,
                                          std::vector<std::string>& ignored)
{
    std::vector<KeptRelease> kept;
    for (const std::string& name : ListReleases(outDir, &ignored)) {
        KeptRelease release;
        release.name = name;
        release.folder = outDir / kReleasesFolder / name;
        release.hasList = ReadListFile(release.folder / "md5.txt", release.listText, release.list) == kReadDone;
        ReadVerifiedStatement(keys, release);
        kept.push_back(release);
    }
    return kept;
}

bool ArchiveHolds(OpenedFile& archive, const std::string& sha256, const std::string& md5, ArchiveFacts& facts)
{
    if (ReadArchive(archive, sha256.empty(), facts) != kArchiveRead)
        return false;
    return sha256.empty() ? facts.oneMember && facts.md5 == md5 : facts.sha256 == sha256;
}

bool ArchiveIntact(const KeptRelease& release, const std::string& name, const FileDigest& digest, bool isSigned,
                   std::string& sha256)
{
    auto entry = release.list.find(name);
    fs::path archive = PathBelow(release.folder, name + ".gz");
    // A signed publish takes only what one of its own keys signed. The gzip
    // trailer then: it rules most stale archives out without reading them.
    OpenedFile opened;
    if (!release.hasList || entry == release.list.end() || entry->second != digest.md5 ||
        (isSigned && !release.verified) || opened.Open(archive) != 0 || !ArchiveMatches(opened, digest))
        return false;
    sha256.clear();
    if (isSigned) {
        auto line = release.statement.sums.find(name + ".gz");
        if (line == release.statement.sums.end())
            return false;
        sha256 = line->second;
    }
    ArchiveFacts facts;
    return ArchiveHolds(opened, sha256, digest.md5, facts);
}
