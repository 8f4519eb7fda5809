// Files and folders that korvan-publish creates itself in OUT_DIR, where
// others may write too: every file is made new (never through a link or into
// something already there) and reaches the disk before a rename names it.
// POSIX: posix/new_file.cpp; Windows: windows/new_file.cpp.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <filesystem>
#include <string>
#include <vector>

// A file created new for writing; closed (unfinished) by the destructor.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the file at path, refusing anything there already, a link
    // included. Returns 0, or 1 when it can't be created (why).
    int Create(const std::filesystem::path& path, std::string& why);

    // Appends size bytes. Returns 0, or 1 when they can't be written.
    int Write(const void* data, size_t size);

    // Flushes the file to the disk and closes it. Returns 0, or 1 on failure.
    int Finish();

private:
    friend class NewFolder;
    intptr_t handle = -1;
};

// An existing regular file opened for reading, never through a link: the
// bytes read are those of the file that was opened, whatever the path names later.
class OpenedFile {
public:
    OpenedFile() = default;
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // Opens the regular file at path. Returns 0, or 1 when it is missing, a
    // link or no regular file, or can't be opened.
    int Open(const std::filesystem::path& path);

    // Reads up to size bytes at offset. Returns the count (0 at the end), or -1 on failure.
    long long ReadAt(uint64_t offset, void* data, size_t size);

    // Sets size to the file's size now. Returns 0, or 1 on failure.
    int Size(uint64_t& size);

private:
    friend class NewFolder;
    intptr_t handle = -1;
    std::filesystem::path path;
};

// A folder made new, where only the owner can enter until it is named;
// removed with what is in it unless it got its name.
class NewFolder {
public:
    NewFolder() = default;
    ~NewFolder();
    NewFolder(const NewFolder&) = delete;
    NewFolder& operator=(const NewFolder&) = delete;

    // Makes the folder at path, refusing anything there already.
    // Returns 0, or 1 when it can't be made (why).
    int Make(const std::filesystem::path& path, std::string& why);

    // Creates the file at relative below the folder, with the folders on its
    // way that are missing, all new. Returns 0, or 1 when it can't (why).
    int Create(const std::filesystem::path& relative, NewFile& file, std::string& why);

    // Hard-links the opened file at relative below the folder, when that gives
    // exactly the opened file and no one else can change it. Returns 0, or 1
    // when it can't (the caller copies the bytes then).
    int Link(const std::filesystem::path& relative, OpenedFile& source);

    // Flushes the folder and its subfolders to the disk, opens them to readers
    // and renames the folder to path when nothing has that name. Returns 0, or
    // 1 when path exists, the folder was moved or replaced meanwhile, or the
    // rename fails (why).
    int Name(const std::filesystem::path& path, std::string& why);

private:
    intptr_t handle = -1;
    std::filesystem::path path;
    std::vector<std::pair<std::filesystem::path, intptr_t>> subfolders;   // made here, open
};

// Returns true when path is a folder, not a link, that only this publisher's
// user can change: one it may remove with all in it. Whatever else sits below
// OUT_DIR could be swapped for a link while it is removed, and is left alone.
bool IsOwnFolder(const std::filesystem::path& path);

// Flushes the folder at path to the disk, so that a rename in it lasts.
// Returns 0, or 1 on failure.
int SyncFolder(const std::filesystem::path& path);
