// The release check of a launcher built with a release key: only what the
// key signed is fetched, installed, loaded or started.
#pragma once
#include <stdint.h>
#include <string>
#include "update/release_check.h"
#include "update/signed/release_statement.h"

class SignedRelease : public ReleaseCheck {
public:
    // publicKeyPem checks the statements; a release below minRelease, or below
    // the one recorded in ./config.ini, is waited out like a stale cache.
    // texts, when given, fetches the statement's texts side by side.
    SignedRelease(const std::string& publicKeyPem, uint32_t minRelease, TextBatch* texts = nullptr);

    // The signed list, which must name the game; ListRefused otherwise. Once
    // accepted, its number is recorded under this launcher's key id, [STATUS]
    // RELEASE.<key id> of ./config.ini, unless a higher one is there: an
    // update cut short can't be followed by an older release. Only that value
    // binds this launcher: not one recorded for another key, which a thief of
    // that key may have raised, nor the RELEASE of launchers before key ids.
    int FetchList(const std::string& baseUrl, std::string* list) override;
    const char* RefusedName() const override { return refused; }
    // A copy in the working folder is compared like any file; a library the
    // working folder lacks counts only when a file of that name is in the
    // system or Windows folder. Nothing is loaded to find out.
    bool TakesLibraryAsCurrent(const std::string& name) const override;
    // Every listed file is checked; a marker found is logged.
    bool HonoursSkipMarkers() const override { return false; }
    std::unique_ptr<ArchiveJudge> JudgeArchive(const std::string& name) const override;
    std::unique_ptr<ArchiveJudge> JudgeReleaseFile(const std::string& file) const override;
    // The verified korvan.exe of the working folder, never one found elsewhere.
    std::string GamePath() const override;
    // The game keeps the default security: other users can't open it.
    bool OpensGameToEveryone() const override { return false; }
    // Signed with the same key, numbered above this accepted release.
    std::unique_ptr<ReleaseCheck> NextRelease() const override;
    // The new launcher must carry exactly one RELEASEKEY resource, a key that
    // verifies the accepted statement (ReleaseStatement::AcceptedBy).
    bool AcceptedByProgram(HANDLE program, std::string* why) override;

private:
    // A preloaded release's check: only numbers above live are taken, and
    // nothing is recorded, so that release live stays acceptable until then.
    struct Preloaded {
        uint32_t live;
    };
    SignedRelease(const std::string& publicKeyPem, Preloaded above);

    const std::string publicKeyPem;
    ReleaseStatement statement;
    const uint32_t minRelease;
    const bool preloaded = false;
    const uint32_t live = 0;      // preloaded: the live release's number
    const char* refused = "md5.txt";
};
