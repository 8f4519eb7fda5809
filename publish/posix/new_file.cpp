// POSIX side of the files korvan-publish makes new: descriptors, *at calls
// below the folder's own descriptor, renameat2 without replacing.
#include "publish/new_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

namespace fs = std::filesystem;

// Returns true when the entry at path (not followed) is the file that fd has open.
static bool SameFile(const fs::path& path, int fd)
{
    struct stat named, opened;
    return lstat(path.c_str(), &named) == 0 && fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

NewFile::~NewFile()
{
    if (handle >= 0)
        close((int)handle);
}

int NewFile::Create(const fs::path& path, std::string& why)
{
    // O_EXCL refuses every existing name, a dangling link too.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = strerror(errno);
        return 1;
    }
    handle = fd;
    return 0;
}

int NewFile::Write(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write((int)handle, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        bytes += n;
        size -= (size_t)n;
    }
    return 0;
}

int NewFile::Finish()
{
    int fd = (int)handle;
    handle = -1;
    bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced ? 0 : 1;
}

bool IsOwnFolder(const fs::path& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

OpenedFile::~OpenedFile()
{
    if (handle >= 0)
        close((int)handle);
}

int OpenedFile::Open(const fs::path& at)
{
    // Without O_NONBLOCK a FIFO put in the file's place would stop the publish here.
    int fd = open(at.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
        return 1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 1;
    }
    handle = fd;
    path = at;
    return 0;
}

long long OpenedFile::ReadAt(uint64_t offset, void* data, size_t size)
{
    ssize_t n;
    do
        n = pread((int)handle, data, size, (off_t)offset);
    while (n < 0 && errno == EINTR);
    return n;
}

int OpenedFile::Size(uint64_t& size)
{
    struct stat st;
    if (fstat((int)handle, &st) != 0)
        return 1;
    size = (uint64_t)st.st_size;
    return 0;
}

NewFolder::~NewFolder()
{
    for (auto& subfolder : subfolders)
        close((int)subfolder.second);
    // Only what this publish made: a folder put in its place is someone else's.
    std::error_code ec;
    if (!path.empty() && SameFile(path, (int)handle))
        fs::remove_all(path, ec);
    if (handle >= 0)
        close((int)handle);
}

int NewFolder::Make(const fs::path& at, std::string& why)
{
    if (mkdir(at.c_str(), 0700) != 0) {
        why = strerror(errno);
        return 1;
    }
    int fd = open(at.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = strerror(errno);
        return 1;
    }
    handle = fd;
    path = at;
    // A folder swapped in between mkdir and open is someone else's: its owner
    // could change what is written in it. Then 0700 whatever the umask, before
    // anything is written in it.
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || fchmod(fd, 0700) != 0 || !SameFile(at, fd)) {
        why = "it was replaced while it was made";
        return 1;
    }
    return 0;
}

// Makes the folders of relative's parent below folder that this publish has
// not made yet, new, and sets parent to the descriptor of the last. Returns 0,
// or 1 when one can't be made (why).
static int MakeParents(int folder, const fs::path& relative, std::vector<std::pair<fs::path, intptr_t>>& made,
                       int& parent, std::string& why)
{
    parent = folder;
    fs::path so_far;
    for (const fs::path& part : relative.parent_path()) {
        so_far /= part;
        int next = -1;
        for (const auto& subfolder : made)
            if (subfolder.first == so_far)
                next = (int)subfolder.second;
        if (next < 0) {
            if (mkdirat(parent, part.c_str(), 0755) != 0 ||
                (next = openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
                why = "folder \"" + so_far.string() + "\": " + strerror(errno);
                return 1;
            }
            made.emplace_back(so_far, next);
        }
        parent = next;
    }
    return 0;
}

int NewFolder::Create(const fs::path& relative, NewFile& file, std::string& why)
{
    int parent;
    if (MakeParents((int)handle, relative, subfolders, parent, why) != 0)
        return 1;
    int fd = openat(parent, relative.filename().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = strerror(errno);
        return 1;
    }
    file.handle = fd;
    return 0;
}

int NewFolder::Link(const fs::path& relative, OpenedFile& source)
{
    // A file that someone else may write could change after it was checked.
    struct stat st, linked;
    if (fstat((int)source.handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 022) != 0)
        return 1;
    int parent;
    std::string why;
    if (MakeParents((int)handle, relative, subfolders, parent, why) != 0)
        return 1;
    // Linking the descriptor, not the path: the path may name another file by now.
    std::string opened = "/proc/self/fd/" + std::to_string(source.handle);
    if (linkat(AT_FDCWD, opened.c_str(), parent, relative.filename().c_str(), AT_SYMLINK_FOLLOW) != 0)
        return 1;
    if (fstatat(parent, relative.filename().c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
        linked.st_dev == st.st_dev && linked.st_ino == st.st_ino)
        return 0;
    unlinkat(parent, relative.filename().c_str(), 0);
    return 1;
}

// Renames from to to unless to exists. Returns 0, or -1 with errno.
static int RenameNoReplace(const fs::path& from, const fs::path& to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != ENOSYS && errno != EINVAL)
        return -1;
#endif
    // Without renameat2: take the name with a new empty folder, which a folder
    // rename replaces; mkdir refuses a name that exists.
    if (mkdir(to.c_str(), 0700) != 0)
        return -1;
    if (rename(from.c_str(), to.c_str()) == 0)
        return 0;
    int error = errno;
    rmdir(to.c_str());
    errno = error;
    return -1;
}

int NewFolder::Name(const fs::path& to, std::string& why)
{
    for (auto& subfolder : subfolders)
        if (fsync((int)subfolder.second) != 0) {
            why = strerror(errno);
            return 1;
        }
    if (fchmod((int)handle, 0755) != 0 || fsync((int)handle) != 0) {
        why = strerror(errno);
        return 1;
    }
    if (!SameFile(path, (int)handle)) {
        why = "the temporary folder was moved or replaced while it was written";
        return 1;
    }
    if (RenameNoReplace(path, to) != 0) {
        why = errno == EEXIST || errno == ENOTEMPTY ? "a file or folder of that name exists" : strerror(errno);
        return 1;
    }
    if (!SameFile(to, (int)handle)) {
        // Someone put a folder of their own in its place just before the
        // rename: give that one back a temporary name, for the next publish to remove.
        fs::path refused = path;
        refused += ".refused";
        RenameNoReplace(to, refused);
        why = "the temporary folder was replaced while it was named";
        return 1;
    }
    path.clear();
    if (SyncFolder(to.parent_path()) != 0) {
        why = "its parent folder can't be flushed to the disk";
        return 1;
    }
    return 0;
}

int SyncFolder(const fs::path& at)
{
    int fd = open(at.empty() ? "." : at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced ? 0 : 1;
}
