// The file an archive is downloaded into, from the first attempt to the unpack:
// a fresh temporary file each time, or a build's resumable partial file.
#pragma once
#include <windows.h>
#include <urlmon.h>
#include <memory>
#include <string>
#include "rules/key_value_list.h"

class BodySink;

// One archive's file. It stays open, readable and shared with readers only,
// so that the bytes unpacked are the bytes that arrived.
class ArchiveFile {
public:
    virtual ~ArchiveFile() = default;
    // One download attempt of url. Returns 0 when the file holds the whole
    // archive, else the download layer's code.
    virtual HRESULT Attempt(const std::string& url, IBindStatusCallback* callback) = 0;
    // Returns the Retry-After of the busy answer (HttpBusy) that ended the last
    // attempt; empty when there was none.
    virtual std::string RetryAfter() const { return std::string(); }
    // Returns true when the archive held began in an earlier attempt or run.
    virtual bool Resumed() const { return false; }
    // Throws away what the file holds: the next attempt starts from the first byte.
    virtual void Discard() {}
    // Removes what is kept of the archive, before any attempt what an earlier
    // run kept: it was installed (maybe otherwise), or proved useless.
    virtual void Remove() {}
    // The open file, for the unpack.
    virtual HANDLE Handle() const = 0;
};

class ArchiveDownload {
public:
    virtual ~ArchiveDownload() = default;
    // Returns the file for the archive of name that unpacks to expectedMd5;
    // sink (may be null) sees every byte it takes. A temporary file it needs
    // is made in quietFolder when given, where a failure only fails the
    // attempts; otherwise in the system's temporary folder, where a failure
    // throws the int result of a message box.
    virtual std::unique_ptr<ArchiveFile> Open(const std::string& name, const std::string& expectedMd5,
                                              BodySink* sink, const char* quietFolder = nullptr) = 0;
    // The update of list is complete: removes what none of its files, nor
    // those of the release preloaded beside it, needs.
    virtual void UpdateComplete(const Manifest& list, const Manifest& preloaded = Manifest()) {}
};
