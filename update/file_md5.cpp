/*
 * Computes a file's MD5 text by path or through an already open handle, and reads size, last write
 * time, volume serial and file index from a handle into a FileIdentity. FileMd5 only opens the
 * path and passes the handle to HandleMd5, so callers such as PlaceVerified can hash and identify
 * through one handle.
 */
#include "update/file_md5.h"

#include "common/scoped_win.h"
#include "rules/md5.h"
#include <vector>

std::string FileMd5(const char* path)
{
    // Readers only share: a file being written by someone else counts as unreadable.
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    if (!file.IsOpen())
        return std::string(32, '0');
    return HandleMd5(file.handle);
}

std::string HandleMd5(HANDLE file, DWORD blockBytes)
{
    Md5 md5;
    std::vector<unsigned char> buffer(blockBytes);
    DWORD read = 0;
    // A successful read of zero bytes marks the end, and a failed read also ends the loop, so the
    // digest then covers only the bytes read before it.
    while (ReadFile(file, buffer.data(), blockBytes, &read, NULL) && read != 0)
        md5.Update(buffer.data(), read);
    unsigned char digest[16];
    md5.Final(digest);
    return Md5Text(digest);
}

int IdentityOf(HANDLE file, FileIdentity* identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return 1;
    identity->size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    identity->lastWrite = static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                          info.ftLastWriteTime.dwLowDateTime;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return 0;
}
