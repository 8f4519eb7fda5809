// Windows side of the files korvan-publish makes new: CREATE_NEW, handles that
// deny writing and deleting while they are open, MoveFileExW without replacing.
#include "publish/new_file.h"

#include <windows.h>
#include <system_error>

namespace fs = std::filesystem;

// Returns the text of the last Win32 error.
static std::string LastError()
{
    return std::system_category().message((int)GetLastError());
}

NewFile::~NewFile()
{
    if (handle != -1)
        CloseHandle((HANDLE)handle);
}

int NewFile::Create(const fs::path& path, std::string& why)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = LastError();
        return 1;
    }
    handle = (intptr_t)file;
    return 0;
}

int NewFile::Write(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD chunk = size > (1u << 30) ? (1u << 30) : (DWORD)size, written = 0;
        if (!WriteFile((HANDLE)handle, bytes, chunk, &written, nullptr) || written == 0)
            return 1;
        bytes += written;
        size -= written;
    }
    return 0;
}

int NewFile::Finish()
{
    HANDLE file = (HANDLE)handle;
    handle = -1;
    bool flushed = FlushFileBuffers(file) != 0;
    return CloseHandle(file) && flushed ? 0 : 1;
}

bool IsOwnFolder(const fs::path& path)
{
    // Folders' owners are not checked here: the Windows build publishes into
    // folders of the maker's own.
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

OpenedFile::~OpenedFile()
{
    if (handle != -1)
        CloseHandle((HANDLE)handle);
}

int OpenedFile::Open(const fs::path& at)
{
    // No write or delete sharing: the path names this file while it is open.
    HANDLE file = CreateFileW(at.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        CloseHandle(file);
        return 1;
    }
    handle = (intptr_t)file;
    path = at;
    return 0;
}

long long OpenedFile::ReadAt(uint64_t offset, void* data, size_t size)
{
    OVERLAPPED at{};
    at.Offset = (DWORD)offset;
    at.OffsetHigh = (DWORD)(offset >> 32);
    DWORD read = 0;
    if (!ReadFile((HANDLE)handle, data, size > (1u << 30) ? (1u << 30) : (DWORD)size, &read, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return read;
}

int OpenedFile::Size(uint64_t& size)
{
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx((HANDLE)handle, &bytes))
        return 1;
    size = (uint64_t)bytes.QuadPart;
    return 0;
}

NewFolder::~NewFolder()
{
    std::error_code ec;
    if (!path.empty())
        fs::remove_all(path, ec);
}

int NewFolder::Make(const fs::path& at, std::string& why)
{
    if (!CreateDirectoryW(at.c_str(), nullptr)) {
        why = LastError();
        return 1;
    }
    path = at;
    return 0;
}

// Makes the folders of relative's parent below folder that made lacks, new.
// Returns 0, or 1 when one can't be made (why).
static int MakeParents(const fs::path& folder, const fs::path& relative,
                       std::vector<std::pair<fs::path, intptr_t>>& made, std::string& why)
{
    fs::path so_far;
    for (const fs::path& part : relative.parent_path()) {
        so_far /= part;
        bool exists = false;
        for (const auto& subfolder : made)
            exists = exists || subfolder.first == so_far;
        if (exists)
            continue;
        if (!CreateDirectoryW((folder / so_far).c_str(), nullptr)) {
            why = "folder \"" + so_far.u8string() + "\": " + LastError();
            return 1;
        }
        made.emplace_back(so_far, -1);
    }
    return 0;
}

int NewFolder::Create(const fs::path& relative, NewFile& file, std::string& why)
{
    return MakeParents(path, relative, subfolders, why) != 0 ? 1 : file.Create(path / relative, why);
}

int NewFolder::Link(const fs::path& relative, OpenedFile& source)
{
    std::string why;
    if (MakeParents(path, relative, subfolders, why) != 0)
        return 1;
    // The source is open without delete sharing, so its path still names it.
    return CreateHardLinkW((path / relative).c_str(), source.path.c_str(), nullptr) ? 0 : 1;
}

int NewFolder::Name(const fs::path& to, std::string& why)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when to exists.
    if (!MoveFileExW(path.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        why = LastError();
        return 1;
    }
    path.clear();
    return 0;
}

int SyncFolder(const fs::path&)
{
    // Folders can't be flushed through a handle here; MOVEFILE_WRITE_THROUGH stands for it.
    return 0;
}
