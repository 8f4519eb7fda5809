// Where a build finds patches: a small download that turns the player's
// version of a file into the listed one. The plain launcher has none, and
// never asks the server for any.
#pragma once
#include <windows.h>
#include <memory>
#include <string>

class ReleaseCheck;

class PatchSource {
public:
    virtual ~PatchSource() = default;

    // Returns the release file (below the base URL) of a patch that turns the
    // local file name (of MD5 localMd5) into newMd5; empty when there is none.
    // release judges what the lookup fetches.
    virtual std::string PatchFor(const ReleaseCheck& release, const std::string& name, const std::string& newMd5,
                                 const std::string& localMd5)
    {
        return std::string();
    }

    // Decodes the downloaded patch held open in patch against the file at
    // oldPath into the existing empty file at newPath. Returns 0 when newPath
    // holds the decoded file, nonzero otherwise.
    virtual int Apply(HANDLE patch, const char* oldPath, const char* newPath) { return 1; }

    // Returns a source of the same kind for the release under baseUrl (one
    // preloaded beside the live release, whose base GetBaseUrl gives).
    virtual std::unique_ptr<PatchSource> ForRelease(const std::string& baseUrl) const
    {
        return std::unique_ptr<PatchSource>(new PatchSource);
    }
};
