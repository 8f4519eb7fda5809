// One download attempt's socket and target file.
#pragma once
#include <windows.h>
#include <urlmon.h>
#include <stdint.h>
#include <string>
#include "common/scoped_win.h"
#include "http/http_result.h"

class BodySink;
class BodyTarget;

class HttpConnection {
public:
    HttpConnection();
    virtual ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Follows up to 10 responses; returns HttpOk with the socket at the body of
    // a 200, HttpNotFound for 404, HttpTooManyRedirects after the tenth other
    // response, HttpBusy (with a download control) for 503 or 429, or a
    // transaction failure code.
    HRESULT OpenUrl(const char* url);

    // OpenUrl asking for the body from byte from on (when from > 0): a 206 or
    // 416 answer then ends the loop as well, with HttpOk; statusCode and
    // contentRange tell what came.
    HRESULT OpenUrlFrom(const char* url, uint32_t from);

    // Receives the body after the head into target, in blocks of its size,
    // until Content-Length bytes count or the server closes; reports go out as
    // target.held of total. Returns 0, E_ABORT, RPC_E_INVALID_DATA (by
    // target.check), ERROR_FILE_TOO_LARGE (total, or a block that would take
    // target.held, past target.mostBytes: that block is not stored, and the
    // target dropped what it held), E_OUTOFMEMORY, a Winsock code or target's
    // own code; target.held is right on every return.
    HRESULT ReceiveBody(BodyTarget& target, IBindStatusCallback* callback, uint32_t total);

    // Streams the body of url into a new or emptied file at path, opened for
    // reading and writing and shared with readers only; sink (may be null) is
    // restarted then and sees each byte written, and bounds the file by its
    // MostBytes. Returns 0, HttpFileOpen, E_ABORT, RPC_E_INVALID_DATA,
    // ERROR_FILE_TOO_LARGE (the file emptied), or a Winsock, Win32 or
    // transaction code. Socket and file stay open until destruction, or until
    // TakeFile.
    HRESULT DownloadToFile(const char* url, const char* path, IBindStatusCallback* callback,
                           BodySink* sink = nullptr);

    // Gives the file of DownloadToFile, still open, to the caller; returns
    // INVALID_HANDLE_VALUE when there is none.
    HANDLE TakeFile() { return file.Detach(); }

    int32_t statusCode;
    uint32_t contentLength;
    std::string contentRange;   // of the last ranged head, for OpenUrlFrom's callers
    std::string retryAfter;     // the Retry-After of a 503 or 429 that ended the loop; else empty

private:
    SocketHandle socket;   // its handle is the slot each transaction fills
    FileHandle file;
};
