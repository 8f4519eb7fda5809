// Partial archive files: found again by name and MD5, fed to the judge, resumed.
#include "update/resume/resumed_download.h"
#include "common/scoped_win.h"
#include "http/body_sink.h"
#include "http/file_download.h"
#include "update/own_files.h"
#include "update/temp_file.h"

namespace {

const DWORD FeedBlockBytes = 65536;

// Returns the archive file at path open, read and written by this launcher,
// read by others only; INVALID_HANDLE_VALUE when it is not a plain file of one name.
HANDLE OpenArchiveFile(const std::string& path, DWORD disposition)
{
    return OpenOwnFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, disposition);
}

// Returns the partial folder held open (OpenOwnFolder).
HANDLE OpenPartialFolder()
{
    return OpenOwnFolder(PartialFolder);
}

class PartialFile : public ArchiveFile {
public:
    PartialFile(std::string fileName, BodySink* sink, const char* quietFolder, CriticalSection& folderLock)
        : fileName(std::move(fileName)), sink(sink), quietFolder(quietFolder), folderLock(folderLock)
    {
    }

    // The first attempt opens the partial; when the partial folder can't be
    // made or used it takes a new temporary file, whose failure fails the
    // attempt in quietFolder, and elsewhere shows its message and throws.
    HRESULT Attempt(const std::string& url, IBindStatusCallback* callback) override
    {
        attempted = true;
        if (!file.IsOpen() && OpenPartial())
            Feed();
        if (!file.IsOpen())
            return static_cast<HRESULT>(ERROR_INVALID_HANDLE);
        download.file = file.handle;
        return DownloadIntoFile(url.c_str(), download, callback, sink);
    }

    std::string RetryAfter() const override { return download.retryAfter; }
    bool Resumed() const override { return download.appended; }

    void Discard() override
    {
        download.stored = 0;
        download.appended = false;
        // Emptied now: a run killed before the next attempt must not resume these bytes.
        if (file.IsOpen() && SetFilePointer(file.handle, 0, NULL, FILE_BEGIN) != INVALID_SET_FILE_POINTER)
            SetEndOfFile(file.handle);
    }

    void Remove() override
    {
        Locked folderHeld(folderLock);
        if (!attempted) {
            RemoveKept();
            return;
        }
        file.Reset();
        fallback.reset();
        const bool removed = !path.empty() && DeleteFileA(path.c_str());
        folder.Reset();
        if (removed)
            RemoveDirectoryA(PartialFolder);   // only when no other partial is left in it
        path.clear();
    }

    HANDLE Handle() const override { return file.handle; }

private:
    // Takes the partial kept by an earlier run, else creates it; when the
    // partial folder can't be used, takes a new temporary file instead.
    // Returns true when the partial kept was taken: its bytes are to be fed.
    bool OpenPartial()
    {
        // Another download's Remove must not take the folder between its making and its opening.
        Locked folderHeld(folderLock);
        CreateDirectoryA(PartialFolder, NULL);   // an existing folder is fine
        FileHandle held(OpenPartialFolder());
        if (held.IsOpen()) {
            const std::string kept = std::string(PartialFolder) + "\\" + fileName;
            file.Reset(OpenArchiveFile(kept, OPEN_EXISTING));
            if (file.IsOpen()) {
                Hold(held, kept);
                return true;
            }
            // Missing or refused: the name is freed (deleting a link leaves its
            // target alone) and a new file takes it.
            DeleteFileA(kept.c_str());
            file.Reset(OpenArchiveFile(kept, CREATE_NEW));
            if (file.IsOpen()) {
                Hold(held, kept);
                return false;
            }
        }
        fallback.reset(quietFolder ? new TempFile(quietFolder) : new TempFile);
        if (fallback->path[0] != '\0')
            file.Reset(OpenArchiveFile(fallback->path, OPEN_EXISTING));
        return false;
    }

    // Removes the partial an earlier run kept, when this run never took it up.
    // Deleting a link removes the link only; the folder is held meanwhile so
    // that it stays the one checked.
    void RemoveKept()
    {
        FileHandle held(OpenPartialFolder());
        if (!held.IsOpen() || !DeleteFileA((std::string(PartialFolder) + "\\" + fileName).c_str()))
            return;
        held.Reset();
        RemoveDirectoryA(PartialFolder);   // only when no other partial is left in it
    }

    // The partial at kept is open: keeps held, its folder, open with it.
    void Hold(FileHandle& held, const std::string& kept)
    {
        folder.Reset(held.Detach());
        path = kept;
    }

    // Hands the bytes kept to the sink, which must have seen every byte of the
    // archive before the rest is appended; stored counts the bytes it took.
    // More bytes than the sink takes are not the archive: they go at once.
    void Feed()
    {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file.handle, &size) || size.QuadPart > 0xFFFFFFFFu)
            return;   // nothing counts: the first attempt empties the file
        if (sink && static_cast<uint64_t>(size.QuadPart) > sink->MostBytes()) {
            Discard();
            return;
        }
        if (sink == nullptr) {
            download.stored = size.LowPart;
            return;
        }
        sink->Restart();
        std::string buffer(FeedBlockBytes, '\0');
        DWORD read = 0;
        while (download.stored < size.LowPart && ReadFile(file.handle, &buffer[0], FeedBlockBytes, &read, NULL) &&
               read != 0) {
            sink->Add(buffer.data(), read);
            download.stored += read;
        }
    }

    const std::string fileName;
    BodySink* const sink;
    const char* const quietFolder;     // where the fallback goes; null: the system's temporary folder
    CriticalSection& folderLock;
    std::string path;                  // of the partial held; empty for the fallback
    std::unique_ptr<TempFile> fallback;
    FileHandle folder;                 // the partial folder while a partial in it is held
    FileHandle file;                   // after the fallback: closed before it is deleted
    FileDownload download;
    bool attempted = false;
};

}  // namespace

std::string PartialFileName(const std::string& name, const std::string& md5)
{
    return EntryFileName(name, md5, ".part");
}

std::unique_ptr<ArchiveFile> ResumedDownload::Open(const std::string& name, const std::string& expectedMd5,
                                                   BodySink* sink, const char* quietFolder)
{
    return std::unique_ptr<ArchiveFile>(
        new PartialFile(PartialFileName(name, expectedMd5), sink, quietFolder, folderLock));
}

void ResumedDownload::UpdateComplete(const Manifest& list, const Manifest& preloaded)
{
    // The folder is held so that it stays the one checked while its files go.
    {
        FileHandle folder(OpenPartialFolder());
        if (!folder.IsOpen())
            return;
        RemoveOtherEntryFiles(PartialFolder, "*.part", ".part", list, preloaded);
    }
    RemoveDirectoryA(PartialFolder);   // only when it is empty now
}
