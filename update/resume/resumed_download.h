// Archive downloads that go on where they stopped, in the same run or the next.
#pragma once
#include <string>
#include "common/critical_section.h"
#include "update/archive_download.h"

// Returns the partial file's name for the archive of name that unpacks to md5:
// the MD5 text of "<name>=<md5>" and ".part", so that no byte of the list
// reaches the file system and other content is never resumed as this one.
std::string PartialFileName(const std::string& name, const std::string& md5);

// The folder of the working folder (the game's volume) where partial files are kept.
static const char PartialFolder[] = "launcher-partial";

// Each archive goes into its partial file, which keeps every byte that arrived
// when a download ends early, until the archive is installed or proved useless.
// A partial is taken only from the partial folder, and only when neither the
// folder nor the file is a reparse point and the file has no other name: the
// launcher may run elevated, and such links would carry its writes and deletes
// to files of someone else's choosing. When the folder can't be used, the
// archive goes into a new temporary file that no later run resumes.
class ResumedDownload : public ArchiveDownload {
public:
    // Touches no file: the partial is opened at the first download attempt.
    std::unique_ptr<ArchiveFile> Open(const std::string& name, const std::string& expectedMd5,
                                      BodySink* sink, const char* quietFolder = nullptr) override;
    // Removes the partials of names no longer listed or whose MD5 changed,
    // in either list.
    void UpdateComplete(const Manifest& list, const Manifest& preloaded = Manifest()) override;

private:
    // Held while a partial is taken or removed: the folder is made and removed
    // by whichever download needs it, several at once in some builds.
    CriticalSection folderLock;
};
