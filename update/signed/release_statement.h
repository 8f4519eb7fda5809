// The signed statement of one release, for a launcher built with a release key:
// SHA256SUMS and its signature are fetched and judged first, then md5.txt, and
// every download is bounded by and checked against SHA256SUMS before it is used.
#pragma once
#include <stdint.h>
#include <memory>
#include <string>
#include "rules/release_sums.h"
#include "update/release_check.h"
#include "update/signed/crypt_api.h"
#include "update/text_batch.h"

class ReleaseStatement {
public:
    // texts, when given, fetches the statement's texts side by side.
    explicit ReleaseStatement(const std::string& publicKeyPem, TextBatch* texts = nullptr);
    ReleaseStatement(const ReleaseStatement&) = delete;
    ReleaseStatement& operator=(const ReleaseStatement&) = delete;

    // One attempt at the list under baseUrl. Returns ListAccepted with the list
    // in *md5Body; ListRetry when a download failed, came short of its
    // Content-Length or (md5.txt) passed its signed size, or the release is
    // older than recordedRelease; ListRefused when the release is unsigned
    // (404 of SHA256SUMS or its .sig), the signature fails, the statement is
    // malformed or gives no sizes, or md5.txt is not as signed. The signature
    // is the file of this key's id, SHA256SUMS.<id>.sig, or on its 404
    // SHA256SUMS.sig. Without texts md5.txt is fetched only once the statement
    // is accepted, bounded by its signed size; with texts, md5.txt, SHA256SUMS
    // and the key's own signature are fetched at once, md5.txt bounded as any
    // text, and its signed size checked once the statement is accepted.
    int FetchStatement(const std::string& baseUrl, uint32_t recordedRelease, std::string* md5Body);

    // The same on texts already fetched.
    int Judge(const std::string& md5Body, const std::string& sumsText, const std::string& signature,
              uint32_t recordedRelease);

    // Returns true when the file at path is the archive signed as name + ".gz".
    bool ArchiveMatches(const std::string& name, const char* path) const;

    // Returns a judge of the bytes of the archive signed as name + ".gz",
    // bounded by its signed size; when the accepted release has no such
    // archive it is not Signed, never matches and takes no byte.
    std::unique_ptr<ArchiveJudge> JudgeArchive(const std::string& name) const;
    // The same for the release file named file, as SHA256SUMS names it.
    std::unique_ptr<ArchiveJudge> JudgeFile(const std::string& file) const;

    // Returns true when the PEM public key pem verifies the accepted
    // statement as a launcher of that key would check it: the signature this
    // launcher took, when the key has its id, or else the signature file of
    // its id (on a 404, SHA256SUMS.sig) of the accepted release. Otherwise
    // *why says why not.
    bool AcceptedBy(const std::string& pem, std::string* why);

    // The accepted release's number.
    uint32_t ReleaseNumber() const { return accepted.release; }
    // This launcher's key id; empty when its key could not be imported.
    const std::string& KeyId() const { return key.id; }

private:
    // FetchStatement with the texts fetched side by side. Returns the same.
    int FetchTogether(const std::string& baseUrl, uint32_t recordedRelease, std::string* md5Body);
    // Judge for texts that came from baseUrl. Returns the same.
    int JudgeFetched(const std::string& md5Body, const std::string& sumsText, const std::string& signature,
                     uint32_t recordedRelease, const std::string& baseUrl);
    // Judges the statement text and its signature. Returns a ListResult; the
    // statement read in *sums and md5.txt's signed size in *listSize when
    // ListAccepted; ListRefused when it signs no size for md5.txt.
    int JudgeSums(const std::string& sumsText, const std::string& signature, uint32_t recordedRelease,
                  ReleaseSums* sums, uint64_t* listSize);
    // Judges md5Body against sums and takes the release, whose statement and
    // signature came from baseUrl. Returns a ListResult.
    int JudgeList(const std::string& md5Body, const ReleaseSums& sums, const std::string& sumsText,
                  const std::string& signature, const std::string& baseUrl);

    TextBatch* const texts;
    CryptProvider provider;
    RsaPublicKey key;
    ReleaseSums accepted;
    std::string acceptedText;        // the accepted statement's text
    std::string acceptedSignature;   // and its signature that this launcher's key verified
    std::string acceptedBase;        // the base URL they came from
};

// Returns the release number recorded for the key of keyId, [STATUS]
// RELEASE.<key id> of ./config.ini; 0 when there is none, it is not a plain
// number or keyId is empty.
uint32_t RecordedRelease(const std::string& keyId);
