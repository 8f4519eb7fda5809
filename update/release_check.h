// What a launcher trusts of a release: how it takes the list, which libraries
// count as current unseen, whether skip markers count, how it judges an archive
// before unpacking it, which program it starts and how open that is. The plain
// launcher trusts the server; a launcher built with a release key trusts only
// what the key signed.
#pragma once
#include <windows.h>
#include <memory>
#include <string>
#include "http/body_sink.h"

// Results of ReleaseCheck::FetchList.
enum ListResult { ListAccepted = 0, ListRetry = 1, ListRefused = 2 };

// Sees an archive's bytes as they arrive and then tells whether they are the
// archive the release names.
class ArchiveJudge : public BodySink {
public:
    // Returns true when every byte seen is the archive expected.
    virtual bool Matches() = 0;
    // Returns once every byte given has been seen, so that nothing is held
    // for them any more; a judge that sees them as they come has nothing to do.
    virtual void Settle() {}
    // Returns false when the release signs no such file: no bytes can match.
    virtual bool Signed() const { return true; }
};

class ReleaseCheck {
public:
    virtual ~ReleaseCheck() = default;

    // One attempt at the list of the release under baseUrl. Returns ListAccepted
    // with the list text in *list; ListRetry to try again in 10 s (the text of
    // a failed attempt stays in *list); ListRefused when the run must stop with
    // "<RefusedName()> invalid signature".
    virtual int FetchList(const std::string& baseUrl, std::string* list) = 0;

    // The file that a refused list is shown under.
    virtual const char* RefusedName() const { return "md5.txt"; }

    // Returns true when the listed library name counts as current without being
    // compared, because the system loads it from a place of its own.
    virtual bool TakesLibraryAsCurrent(const std::string& name) const = 0;

    // Returns a judge for the archive of name, or null when archives are not judged.
    virtual std::unique_ptr<ArchiveJudge> JudgeArchive(const std::string& name) const
    {
        return nullptr;
    }

    // Returns a judge for the release file named file (a patch, the patch
    // index), or null when release files are not judged.
    virtual std::unique_ptr<ArchiveJudge> JudgeReleaseFile(const std::string& file) const
    {
        return nullptr;
    }

    // Returns true when "<name>.skipupdate" leaves a listed file as it is.
    virtual bool HonoursSkipMarkers() const { return true; }

    // Returns the path the game is started by; empty: "korvan.exe" is looked
    // up the way the system finds a program named on a command line.
    virtual std::string GamePath() const { return std::string(); }

    // Returns true when the game's process and thread get a null access list,
    // open to every user; false: the launcher's own default security.
    virtual bool OpensGameToEveryone() const { return true; }

    // Returns true when the new launcher program held open in program (as
    // verified, not yet in place) accepts this release, so that the running
    // launcher may hand over to it; otherwise *why says what it carries.
    virtual bool AcceptedByProgram(HANDLE program, std::string* why) { return true; }

    // Returns the check of a release that the maker preloaded, once this one's
    // list was accepted: it takes only a release above this one (ListRefused
    // otherwise) and records nothing.
    virtual std::unique_ptr<ReleaseCheck> NextRelease() const = 0;
};
