// Putting a new version of a file in its place only once it verifies, so
// that the place always holds the old or the whole new file, also after a
// power cut.
#pragma once
#include <functional>
#include <string>
#include "update/file_identity.h"

class ReleaseCheck;
class SelfUpdate;

// Makes the new version of a file at the path given, from an archive or a
// patch. Returns true when the path holds something to verify.
typedef std::function<bool(const char* path)> Unpack;

// Results of InstallVerified and PlaceVerified.
enum InstallResult {
    Installed = 0,        // target holds the verified file; *identity is what was hashed
    NotInstalled = 1,     // target unchanged
    InstalledUnknown = 2, // target holds it, but that can't be vouched for (the flush failed)
    NotPlaced = 3,        // verified, but the running launcher stays: it could not step aside, or the new one
                          // would not accept this release
    Stopped = 4,          // (a patch) the launcher is closing: target unchanged, no archive follows
};

// Makes the new version next to target, verifies it and only then puts it
// in target's place (with ownProgram: the running launcher's, when release
// finds that the new one accepts this release too), so that target is always
// either the old or the verified new file. release may be null without
// ownProgram. Returns an InstallResult.
int InstallVerified(const Unpack& unpack, const char* target, const std::string& expectedMd5,
                    FileIdentity* identity, SelfUpdate* ownProgram, ReleaseCheck* release);

// Puts the file at path, a plain file of one name opened as itself, in
// target's place (as InstallVerified) once the bytes held open hash to
// expectedMd5 and have reached the disk. Returns an InstallResult; path is
// left where it is unless Installed or InstalledUnknown.
int PlaceVerified(const char* path, const char* target, const std::string& expectedMd5, FileIdentity* identity,
                  SelfUpdate* ownProgram, ReleaseCheck* release);
