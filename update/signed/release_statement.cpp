#include "update/signed/release_statement.h"
#include "http/download.h"

ReleaseStatement::ReleaseStatement(const std::string& publicKeyPem, TextBatch* texts)
    : texts(texts), key(provider, publicKeyPem)
{
}

int ReleaseStatement::FetchStatement(const std::string& baseUrl, uint32_t recordedRelease,
                                     std::string* md5Body)
{
    if (texts && !key.id.empty())
        return FetchTogether(baseUrl, recordedRelease, md5Body);
    std::string sums, signature;
    md5Body->clear();
    // A text cut short on the way is a failed attempt, not a forgery.
    if (DownloadWholeToString((baseUrl + "md5.txt").c_str(), *md5Body) != 0)
        return ListRetry;
    HRESULT result = DownloadWholeToString((baseUrl + "SHA256SUMS").c_str(), sums);
    if (result == 0) {
        // The signature made with this launcher's own key: the file of its key id,
        // else (404: signed by one key, or before key ids) SHA256SUMS.sig.
        std::string own = "SHA256SUMS." + key.id + ".sig";
        result = key.id.empty() ? static_cast<HRESULT>(HttpNotFound)
                                : DownloadWholeToString((baseUrl + own).c_str(), signature);
        if (result == HttpNotFound)
            result = DownloadWholeToString((baseUrl + "SHA256SUMS.sig").c_str(), signature);
    }
    if (result == HttpNotFound)  // the release is not signed
        return ListRefused;
    if (result != 0)
        return ListRetry;
    return Judge(*md5Body, sums, signature, recordedRelease);
}

int ReleaseStatement::FetchTogether(const std::string& baseUrl, uint32_t recordedRelease, std::string* md5Body)
{
    std::vector<std::string> fetched;
    std::vector<HRESULT> results;
    texts->Fetch({baseUrl + "md5.txt", baseUrl + "SHA256SUMS", baseUrl + "SHA256SUMS." + key.id + ".sig"}, &fetched,
                 &results);
    *md5Body = fetched[0];
    if (results[0] != 0)
        return ListRetry;
    HRESULT result = results[1] != 0 ? results[1] : results[2];
    if (results[1] == 0 && results[2] == HttpNotFound) {
        fetched[2].clear();
        result = DownloadWholeToString((baseUrl + "SHA256SUMS.sig").c_str(), fetched[2]);
    }
    if (result == HttpNotFound)
        return ListRefused;
    if (result != 0)
        return ListRetry;
    return Judge(*md5Body, fetched[1], fetched[2], recordedRelease);
}

int ReleaseStatement::Judge(const std::string& md5Body, const std::string& sumsText,
                            const std::string& signature, uint32_t recordedRelease)
{
    ReleaseSums sums;
    if (!key.Verifies(provider, sumsText, signature) || ParseReleaseSums(sumsText, &sums) != 0)
        return ListRefused;
    Sha256 hash(provider);
    hash.Update(md5Body.data(), md5Body.size());
    auto line = sums.sums.find("md5.txt");
    std::string digest = hash.HexDigest();
    if (line == sums.sums.end() || digest.empty() || line->second != digest)
        return ListRefused;
    // A cache may serve the previous release for a while.
    if (sums.release < recordedRelease)
        return ListRetry;
    accepted = sums;
    return ListAccepted;
}

namespace {

// SHA-256 of the bytes seen, compared with the statement's line.
class Sha256Judge : public ArchiveJudge {
public:
    Sha256Judge(const CryptProvider& provider, const std::string& expected)
        : provider(provider), expected(expected), hash(new Sha256(provider))
    {
    }
    void Restart() override { hash.reset(new Sha256(provider)); }
    void Add(const void* data, size_t size) override { hash->Update(data, size); }
    bool Matches() override
    {
        std::string digest = hash->HexDigest();
        return !expected.empty() && !digest.empty() && digest == expected;
    }

private:
    const CryptProvider& provider;
    const std::string expected;   // empty: the release signed no such archive
    std::unique_ptr<Sha256> hash;
};

}  // namespace

std::unique_ptr<ArchiveJudge> ReleaseStatement::JudgeArchive(const std::string& name) const
{
    return JudgeFile(name + ".gz");
}

std::unique_ptr<ArchiveJudge> ReleaseStatement::JudgeFile(const std::string& file) const
{
    auto line = accepted.sums.find(file);
    return std::unique_ptr<ArchiveJudge>(
        new Sha256Judge(provider, line == accepted.sums.end() ? std::string() : line->second));
}

bool ReleaseStatement::ArchiveMatches(const std::string& name, const char* path) const
{
    auto line = accepted.sums.find(name + ".gz");
    if (line == accepted.sums.end())
        return false;
    std::string digest = FileSha256(provider, path);
    return !digest.empty() && digest == line->second;
}

uint32_t RecordedRelease()
{
    char text[16] = "";
    GetPrivateProfileStringA("STATUS", "RELEASE", "", text, sizeof text, "./config.ini");
    uint32_t number = 0;
    return ParseReleaseNumber(text, &number) ? number : 0;
}
