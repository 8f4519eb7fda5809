#include "update/install_verified.h"
#include <windows.h>
#include "common/path_folder.h"
#include "common/scoped_win.h"
#include "rules/md5.h"
#include "update/file_md5.h"
#include "log/log_printf.h"
#include "update/own_files.h"
#include "update/release_check.h"
#include "update/self_update.h"
#include "update/temp_file.h"

// Creates folder (without its last separator) and the folders above it that
// don't exist yet, the outermost first.
static void MakeFolders(const std::string& folder)
{
    size_t parent = FolderLength(folder.c_str());
    if (parent > 0)
        MakeFolders(folder.substr(0, parent - 1));
    CreateDirectoryA(folder.c_str(), NULL);  // an existing level is fine
}

// Creates the folders of a relative name that don't exist yet, level by level,
// so that a file of a subfolder new to this player can be installed. The name
// was checked to stay below the working directory. Returns the folder part of
// the name ("." when it has none).
static std::string MakeNameFolder(const char* name)
{
    size_t end = FolderLength(name);
    if (end == 0)
        return std::string(".");
    MakeFolders(std::string(name, end - 1));
    return std::string(name, end);
}

int InstallVerified(const Unpack& unpack, const char* target, const std::string& expectedMd5,
                    FileIdentity* identity, SelfUpdate* ownProgram, ReleaseCheck* release)
{
    TempFile unpacked(MakeNameFolder(target).c_str());
    if (unpacked.path[0] == '\0' || !unpack(unpacked.path))
        return NotInstalled;
    int result = PlaceVerified(unpacked.path, target, expectedMd5, identity, ownProgram, release);
    if (result == Installed || result == InstalledUnknown)
        unpacked.Keep();
    return result;
}

int PlaceVerified(const char* path, const char* target, const std::string& expectedMd5, FileIdentity* identity,
                  SelfUpdate* ownProgram, ReleaseCheck* release)
{
    // One handle hashes, flushes, tells the identity and stays open across the
    // move, no writer admitted; it shares delete so that the move is allowed.
    // The move changes nothing of the identity; a file put under target's name
    // afterwards has another.
    FileHandle file(OpenOwnFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING));
    if (!file.IsOpen() || !Md5TextEqual(HandleMd5(file.handle, 65536), expectedMd5))
        return NotInstalled;
    // The data reaches the disk before the name does: after a power cut target
    // is the old file or the whole new one, never one of zeros.
    const bool flushed = FlushFileBuffers(file.handle) != 0;
    const bool known = flushed && IdentityOf(file.handle, identity) == 0;
    // A launcher that would refuse this release must not take over: read
    // through the handle that was hashed, no writer admitted since.
    std::string why;
    if (ownProgram && !release->AcceptedByProgram(file.handle, &why)) {
        LogPrintf("SELFUPDATE %s stays: the new one %s\r\n", target, why.c_str());
        return NotPlaced;
    }
    if (ownProgram == nullptr)
        MakeNameFolder(target);
    // The running launcher steps aside only for a new program on the disk:
    // between the two renames its path holds nothing.
    if (ownProgram ? !flushed || ownProgram->Swap(path) != 0
                   : !MoveFileExA(path, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return ownProgram ? NotPlaced : NotInstalled;
    return known ? Installed : InstalledUnknown;
}
