#include "http/http_connection.h"
#include <new>
#include <memory>
#include "http/body_sink.h"
#include "http/body_target.h"
#include "http/download_control.h"
#include "http/http_request.h"

namespace {

const int MaxRequests = 10;

// Returns true when a body of counted bytes fails check against contentLength.
bool FailsCheck(BodyCheck check, uint32_t counted, uint32_t contentLength)
{
    switch (check) {
    case BodyExact:
        return counted != contentLength;
    case BodyNotShort:
        return counted < contentLength;
    default:
        return false;
    }
}

// Drops what target holds of a body past its bound. Returns
// ERROR_FILE_TOO_LARGE, or the target's code when it could not drop it.
HRESULT TooLarge(BodyTarget& target)
{
    HRESULT dropped = target.Drop();
    return dropped != 0 ? dropped : ERROR_FILE_TOO_LARGE;
}

}  // namespace

HttpConnection::HttpConnection()
    : statusCode(0), contentLength(0)
{
}

HttpConnection::~HttpConnection()
{
    // The socket first, then the file.
    socket.Reset();
    file.Reset();
}

HRESULT HttpConnection::OpenUrl(const char* url)
{
    return OpenUrlFrom(url, 0);
}

HRESULT HttpConnection::OpenUrlFrom(const char* url, uint32_t from)
{
    // Each response's Location becomes the next request's URL, verbatim.
    std::string current = url;
    contentRange.clear();
    retryAfter.clear();
    // Only downloads run side by side give up on a busy server: it says when to come back.
    const bool busyEnds = GetDownloadControl() != nullptr;
    for (int requests = 1;; ++requests) {
        ResponseHead head;
        HRESULT result = HttpRequest(current.c_str(), socket.handle, from, head);
        if (result != 0)
            return result;
        statusCode = head.statusCode;
        contentLength = head.contentLength;
        current = head.location;
        if (from > 0)
            contentRange = head.contentRange;
        if (statusCode == 200 || (from > 0 && (statusCode == 206 || statusCode == 416)))
            return HttpOk;
        if (statusCode == 404)
            return HttpNotFound;
        if (busyEnds && (statusCode == 503 || statusCode == 429)) {
            retryAfter = head.retryAfter;
            return HttpBusy;
        }
        if (requests == MaxRequests)
            return HttpTooManyRedirects;
    }
}

HRESULT HttpConnection::ReceiveBody(BodyTarget& target, IBindStatusCallback* callback, uint32_t total)
{
    DownloadControl* control = GetDownloadControl();
    // A body announced longer than the target takes is not even begun.
    if (total > target.mostBytes)
        return TooLarge(target);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[target.blockBytes]);
    if (!buffer)
        return E_OUTOFMEMORY;
    for (;;) {
        if (contentLength != 0 && target.counted >= contentLength)
            break;
        int got = control ? control->Receive(socket.handle, buffer.get(), target.blockBytes)
                          : recv(socket.handle, buffer.get(), target.blockBytes, 0);
        if (got == 0)
            break;
        if (got == SOCKET_ERROR)
            return WSAGetLastError();
        if (static_cast<uint64_t>(target.held) + static_cast<uint64_t>(got) > target.mostBytes)
            return TooLarge(target);
        HRESULT stored = target.Store(buffer.get(), got);
        if (stored != 0)
            return stored;
        target.held += static_cast<uint32_t>(got);
        target.counted += static_cast<uint32_t>(got);
        if (callback && callback->OnProgress(target.held, total, BINDSTATUS_DOWNLOADINGDATA, NULL) != 0)
            return E_ABORT;
    }
    if (contentLength != 0 && FailsCheck(target.check, target.counted, contentLength))
        return RPC_E_INVALID_DATA;
    if (callback)
        callback->OnProgress(target.held, total, BINDSTATUS_ENDDOWNLOADDATA, NULL);
    return 0;
}

HRESULT HttpConnection::DownloadToFile(const char* url, const char* path, IBindStatusCallback* callback,
                                       BodySink* sink)
{
    if (file.IsOpen())
        return HttpFileOpen;
    // Readable too, and no other writer admitted, so that whoever takes the
    // file reads back exactly the bytes written here.
    HANDLE created = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL);
    if (created == INVALID_HANDLE_VALUE)
        return static_cast<HRESULT>(GetLastError());
    file.Reset(created);
    if (sink)
        sink->Restart();

    HRESULT result = OpenUrl(url);
    if (result != 0)
        return result;
    if (callback)
        callback->OnProgress(0, contentLength, BINDSTATUS_BEGINDOWNLOADDATA, NULL);
    FileBody target(file.handle, sink, 0);
    return ReceiveBody(target, callback, contentLength);
}
