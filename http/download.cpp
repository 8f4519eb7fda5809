#include "http/download.h"
#include <new>
#include "http/body_target.h"
#include "http/http_connection.h"

namespace {

const int TextBlockBytes = 8192;

// The text a body is appended to, at most mostBytes long. Its whole length
// counts, against Content-Length and in the progress: callers pass it empty.
class TextBody : public BodyTarget {
public:
    TextBody(std::string& text, BodyCheck check, uint64_t mostBytes)
        : BodyTarget(TextBlockBytes, check, static_cast<uint32_t>(text.size()), static_cast<uint32_t>(text.size()),
                     mostBytes),
          text(text)
    {
    }

    // Returns 0, or E_OUTOFMEMORY when the text would pass its limit.
    HRESULT Store(const char* data, int size) override
    {
        // Never let a server grow the text without bound.
        if (text.size() + static_cast<size_t>(size) > MaxDownloadTextBytes)
            return E_OUTOFMEMORY;
        try {
            text.append(data, static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return 0;
    }

    // Returns 0: the text is empty again.
    HRESULT Drop() override
    {
        text.clear();
        held = counted = 0;
        return 0;
    }

private:
    std::string& text;
};

// DownloadUrl's work, a body shorter than its Content-Length ending as check
// says, one longer than mostBytes in ERROR_FILE_TOO_LARGE.
HRESULT Download(const char* url, std::string& text, IBindStatusCallback* callback, BodyCheck check,
                 uint64_t mostBytes = UINT64_MAX)
{
    if (callback)
        callback->AddRef();
    HRESULT result;
    {
        // Its socket is closed before the callback is let go.
        HttpConnection connection;
        result = connection.OpenUrl(url);
        if (result == 0) {
            if (callback)
                callback->OnProgress(0, connection.contentLength, BINDSTATUS_BEGINDOWNLOADDATA, NULL);
            TextBody target(text, check, mostBytes);
            result = connection.ReceiveBody(target, callback, connection.contentLength);
        }
    }
    if (callback)
        callback->Release();
    return result;
}

}  // namespace

HRESULT DownloadUrl(IUnknown* caller, const char* url, std::string& text, DWORD reserved,
                    IBindStatusCallback* callback)
{
    // caller and reserved are never read: the parameters are URLDownloadToFileA's.
    return Download(url, text, callback, BodyMayBeShort);
}

HRESULT DownloadToString(const char* url, std::string& text)
{
    return DownloadUrl(NULL, url, text, 0, NULL);
}

HRESULT DownloadWholeToString(const char* url, std::string& text, uint64_t mostBytes)
{
    return Download(url, text, NULL, BodyNotShort, mostBytes);
}
