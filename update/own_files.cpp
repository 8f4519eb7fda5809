/*
 * Names and opens the launcher's own files and folders so that no link can redirect them. Entry
 * names are built from an MD5 of the listed name and digest. Both openers check what they opened
 * through the handle itself before detaching it to the caller.
 */
#include "update/own_files.h"
#include "common/scoped_win.h"
#include "rules/md5.h"

std::string EntryFileName(const std::string& name, const std::string& md5, const char* extension)
{
    // Hashing gives a file name of a fixed 32 hex digits plus the extension, whatever bytes the
    // listed name holds.
    const std::string entry = name + "=" + md5;
    return Md5OfBytes(entry.data(), entry.size()) + extension;
}

HANDLE OpenOwnFile(const std::string& path, DWORD access, DWORD share, DWORD disposition)
{
    FileHandle file(CreateFileA(path.c_str(), access, share, NULL, disposition, FILE_FLAG_OPEN_REPARSE_POINT, NULL));
    BY_HANDLE_FILE_INFORMATION info;
    // On refusal, FileHandle closes the handle as it goes out of scope. This happens for a reparse
    // point, a folder or a link count other than one.
    if (!file.IsOpen() || !GetFileInformationByHandle(file.handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info.nNumberOfLinks != 1)
        return INVALID_HANDLE_VALUE;
    return file.Detach();
}

HANDLE OpenOwnFolder(const char* path)
{
    FileHandle folder(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL));
    // Asked of the name too, once it is held: Wine opens a linked folder's
    // target even when asked for the link itself, and tells only by name.
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD wanted = FILE_ATTRIBUTE_DIRECTORY, checked = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (!folder.IsOpen() || !GetFileInformationByHandle(folder.handle, &info) ||
        (info.dwFileAttributes & checked) != wanted || (GetFileAttributesA(path) & checked) != wanted)
        return INVALID_HANDLE_VALUE;
    return folder.Detach();
}
