// Where the launcher takes a local file's MD5 from when it decides whether the
// file is current: a full read of the file, or a build's digest cache.
#pragma once
#include <string>
#include "update/file_identity.h"

class DigestSource {
public:
    virtual ~DigestSource() = default;
    // Returns the MD5 text of the local file name, as FileMd5 would.
    virtual std::string LocalMd5(const std::string& name) = 0;
    // name now holds a verified file whose MD5 text is md5. verified is what the
    // system said of the file hashed, taken through the handle that hashed it
    // and held, writers kept out, until the file was in place; null when it
    // can't be vouched for.
    virtual void Installed(const std::string& name, const std::string& md5, const FileIdentity* verified) {}
    // The file loop has ended, the update complete or not: keep what was learned.
    virtual void LoopEnded() {}
    // Returns true when LocalMd5 is cheap enough to ask before anything is
    // made for a download; the plain launcher makes the archive's file first.
    virtual bool ComparesFirst() const { return false; }
};
