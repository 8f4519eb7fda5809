/*
 * Decides whether a release is genuine: SHA256SUMS must verify with the launcher's key, name a
 * release no older than the one recorded, and give md5.txt's size and SHA-256, which md5.txt must
 * then match. FetchStatement fetches these one after another; FetchTogether fetches all three at
 * once through the TextBatch, when there is one and the key has an id. Both end in JudgeSums and
 * JudgeList, and results are ListAccepted, ListRetry for attempts cut short or served stale, or
 * ListRefused. Only a successful JudgeList stores the accepted sums, text, signature and base URL
 * that AcceptedBy, JudgeArchive, JudgeFile and ArchiveMatches read afterwards.
 */
#include "update/signed/release_statement.h"
#include "http/download.h"

// Fetches the signature of the statement under baseUrl made with the key of
// id: its own file, else (404: signed by one key, or before key ids)
// SHA256SUMS.sig. Returns the download's code: HttpOk, HttpNotFound when
// neither is there.
static HRESULT FetchSignature(const std::string& baseUrl, const std::string& id, std::string* signature)
{
    signature->clear();
    // An empty id skips straight to the shared SHA256SUMS.sig.
    HRESULT result = id.empty() ? static_cast<HRESULT>(HttpNotFound)
                                : DownloadWholeToString((baseUrl + "SHA256SUMS." + id + ".sig").c_str(), *signature);
    if (result == HttpNotFound)
        result = DownloadWholeToString((baseUrl + "SHA256SUMS.sig").c_str(), *signature);
    return result;
}

ReleaseStatement::ReleaseStatement(const std::string& publicKeyPem, TextBatch* texts)
    : texts(texts), key(provider, publicKeyPem)
{
}

int ReleaseStatement::FetchStatement(const std::string& baseUrl, uint32_t recordedRelease,
                                     std::string* md5Body)
{
    // The batch names the key's own signature file, so it needs the key id.
    if (texts && !key.id.empty())
        return FetchTogether(baseUrl, recordedRelease, md5Body);
    std::string sumsText, signature;
    md5Body->clear();
    // A text cut short on the way is a failed attempt, not a forgery.
    HRESULT result = DownloadWholeToString((baseUrl + "SHA256SUMS").c_str(), sumsText);
    // The signature is fetched only once SHA256SUMS arrived whole.
    if (result == 0)
        result = FetchSignature(baseUrl, key.id, &signature);
    // For example, SHA256SUMS arrives but both the key's file and SHA256SUMS.sig give 404:
    // refused.
    if (result == HttpNotFound)  // the release is not signed
        return ListRefused;
    if (result != 0)
        return ListRetry;
    ReleaseSums sums;
    uint64_t listSize = 0;
    int judged = JudgeSums(sumsText, signature, recordedRelease, &sums, &listSize);
    if (judged != ListAccepted)
        return judged;
    // The signed size of md5.txt bounds this download.
    if (DownloadWholeToString((baseUrl + "md5.txt").c_str(), *md5Body, listSize) != 0)
        return ListRetry;
    return JudgeList(*md5Body, sums, sumsText, signature, baseUrl);
}

int ReleaseStatement::FetchTogether(const std::string& baseUrl, uint32_t recordedRelease, std::string* md5Body)
{
    std::vector<std::string> fetched;
    std::vector<HRESULT> results;
    // fetched and results come back in this order: 0 md5.txt, 1 SHA256SUMS, 2 the key's signature.
    texts->Fetch({baseUrl + "md5.txt", baseUrl + "SHA256SUMS", baseUrl + "SHA256SUMS." + key.id + ".sig"}, &fetched,
                 &results);
    *md5Body = fetched[0];
    if (results[0] != 0)
        return ListRetry;
    // A failure of SHA256SUMS is reported before one of the signature.
    HRESULT result = results[1] != 0 ? results[1] : results[2];
    // As in FetchSignature, a key with no file of its own falls back to the shared one, fetched
    // only when SHA256SUMS arrived.
    if (results[1] == 0 && results[2] == HttpNotFound) {
        fetched[2].clear();
        result = DownloadWholeToString((baseUrl + "SHA256SUMS.sig").c_str(), fetched[2]);
    }
    if (result == HttpNotFound)
        return ListRefused;
    if (result != 0)
        return ListRetry;
    return JudgeFetched(*md5Body, fetched[1], fetched[2], recordedRelease, baseUrl);
}

int ReleaseStatement::Judge(const std::string& md5Body, const std::string& sumsText,
                            const std::string& signature, uint32_t recordedRelease)
{
    // For texts fetched elsewhere; the acceptance keeps an empty base URL.
    return JudgeFetched(md5Body, sumsText, signature, recordedRelease, std::string());
}

int ReleaseStatement::JudgeFetched(const std::string& md5Body, const std::string& sumsText,
                                   const std::string& signature, uint32_t recordedRelease, const std::string& baseUrl)
{
    ReleaseSums sums;
    uint64_t listSize = 0;
    int judged = JudgeSums(sumsText, signature, recordedRelease, &sums, &listSize);
    if (judged != ListAccepted)
        return judged;
    // md5.txt fetched beside its statement had no signed bound yet: past its
    // signed size it is a failed attempt, as a fetch after the statement stops it.
    if (md5Body.size() > listSize)
        return ListRetry;
    return JudgeList(md5Body, sums, sumsText, signature, baseUrl);
}

int ReleaseStatement::JudgeSums(const std::string& sumsText, const std::string& signature,
                                uint32_t recordedRelease, ReleaseSums* sums, uint64_t* listSize)
{
    // The text is verified before it is parsed, so no unsigned text is parsed.
    if (!key.Verifies(provider, sumsText, signature) || ParseReleaseSums(sumsText, sums) != 0)
        return ListRefused;
    auto size = sums->sizes.find("md5.txt");
    if (size == sums->sizes.end())
        return ListRefused;
    *listSize = size->second;
    // A cache may serve the previous release for a while.
    return sums->release < recordedRelease ? ListRetry : ListAccepted;
}

int ReleaseStatement::JudgeList(const std::string& md5Body, const ReleaseSums& sums, const std::string& sumsText,
                                const std::string& signature, const std::string& baseUrl)
{
    Sha256 hash(provider);
    // A failed step is caught below as an empty digest, which refuses.
    hash.Update(md5Body.data(), md5Body.size());
    auto line = sums.sums.find("md5.txt");
    std::string digest = hash.HexDigest();
    if (line == sums.sums.end() || digest.empty() || line->second != digest)
        return ListRefused;
    // The only place the accepted fields change, so a refused or retried attempt leaves an earlier
    // acceptance in place.
    accepted = sums;
    acceptedText = sumsText;
    acceptedSignature = signature;
    acceptedBase = baseUrl;
    return ListAccepted;
}

bool ReleaseStatement::AcceptedBy(const std::string& pem, std::string* why)
{
    RsaPublicKey other(provider, pem);
    if (other.id.empty()) {
        *why = "carries a release key that can't be imported";
        return false;
    }
    // The file of this launcher's own id was checked already; that of another is fetched.
    std::string signature = acceptedSignature;
    // For this launcher's own id the accepted signature is used as it stands; another key's file
    // is fetched from the accepted base, falling back to SHA256SUMS.sig.
    if (other.id == key.id ? other.Verifies(provider, acceptedText, signature)
                           : FetchSignature(acceptedBase, other.id, &signature) == 0 &&
                                 other.Verifies(provider, acceptedText, signature))
        return true;
    *why = "carries key " + other.id + ", which does not verify release " + std::to_string(accepted.release);
    return false;
}

namespace {

// SHA-256 of the bytes seen, compared with the statement's line.
class Sha256Judge : public ArchiveJudge {
public:
    Sha256Judge(const CryptProvider& provider, const std::string& expected, uint64_t size)
        : provider(provider), expected(expected), size(size), hash(new Sha256(provider))
    {
    }
    void Restart() override { hash.reset(new Sha256(provider)); }
    void Add(const void* data, size_t size) override { hash->Update(data, size); }
    bool Matches() override
    {
        std::string digest = hash->HexDigest();
        // An archive the release did not sign never matches.
        return !expected.empty() && !digest.empty() && digest == expected;
    }
    // 0 when the statement gives no size for this file.
    uint64_t MostBytes() const override { return size; }
    bool Signed() const override { return !expected.empty(); }

private:
    const CryptProvider& provider;
    const std::string expected;   // empty: the release signed no such archive
    const uint64_t size;          // its signed size; 0 when there is none
    std::unique_ptr<Sha256> hash;
};

}  // namespace

std::unique_ptr<ArchiveJudge> ReleaseStatement::JudgeArchive(const std::string& name) const
{
    // An archive is signed under its name with ".gz".
    return JudgeFile(name + ".gz");
}

std::unique_ptr<ArchiveJudge> ReleaseStatement::JudgeFile(const std::string& file) const
{
    auto line = accepted.sums.find(file);
    auto size = accepted.sizes.find(file);
    return std::unique_ptr<ArchiveJudge>(
        new Sha256Judge(provider, line == accepted.sums.end() ? std::string() : line->second,
                        size == accepted.sizes.end() ? 0 : size->second));
}

bool ReleaseStatement::ArchiveMatches(const std::string& name, const char* path) const
{
    // The same ".gz" line that JudgeArchive uses; a file that can't be read gives an empty digest
    // and false.
    auto line = accepted.sums.find(name + ".gz");
    if (line == accepted.sums.end())
        return false;
    std::string digest = FileSha256(provider, path);
    return !digest.empty() && digest == line->second;
}

uint32_t RecordedRelease(const std::string& keyId)
{
    char text[16] = "";
    // Without a key id, no setting is read and 0 is returned, so any release number is new enough.
    if (keyId.empty())
        return 0;
    // The setting is "RELEASE." and the key id, under [STATUS]; missing text or text that doesn't
    // parse gives 0.
    GetPrivateProfileStringA("STATUS", ("RELEASE." + keyId).c_str(), "", text, sizeof text, "./config.ini");
    uint32_t number = 0;
    return ParseReleaseNumber(text, &number) ? number : 0;
}
