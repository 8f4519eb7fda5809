// Archives downloaded whole into a temporary file of the system's temporary folder, or of a given one.
#include "update/whole_download.h"
#include "common/scoped_win.h"
#include "http/http_connection.h"
#include "update/temp_file.h"

namespace {

class WholeFile : public ArchiveFile {
public:
    WholeFile(BodySink* sink, const char* quietFolder)
        : temp(quietFolder ? new TempFile(quietFolder) : new TempFile), sink(sink)
    {
    }

    HRESULT Attempt(const std::string& url, IBindStatusCallback* callback) override
    {
        // Each attempt's connection creates or empties the file: a scanner
        // holding the new file costs one failed attempt, not the whole run. The
        // file it wrote stays open here for the unpack, so that the bytes
        // unpacked are the bytes that arrived (and that sink saw).
        file.Reset();
        if (temp->path[0] == '\0')
            return static_cast<HRESULT>(ERROR_INVALID_HANDLE);
        HttpConnection connection;
        HRESULT result = connection.DownloadToFile(url.c_str(), temp->path, callback, sink);
        file.Reset(connection.TakeFile());
        retryAfter = connection.retryAfter;
        return result;
    }

    std::string RetryAfter() const override { return retryAfter; }

    HANDLE Handle() const override { return file.handle; }

private:
    std::unique_ptr<TempFile> temp;   // made first, deleted last: the handle closes before
    FileHandle file;
    BodySink* sink;
    std::string retryAfter;
};

}  // namespace

std::unique_ptr<ArchiveFile> WholeDownload::Open(const std::string&, const std::string&, BodySink* sink,
                                                const char* quietFolder)
{
    return std::unique_ptr<ArchiveFile>(new WholeFile(sink, quietFolder));
}
