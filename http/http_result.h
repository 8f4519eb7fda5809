// The download layer's own results.
#pragma once

// Any other nonzero result of a download is a Winsock, Win32 or HRESULT code.
// Callers test for 0, and for HttpNotFound where a missing file means something.
enum HttpResult {
    HttpOk = 0,
    HttpFileOpen = 1,           // DownloadToFile on a connection that holds its file already
    HttpNotFound = 2,           // the server answered 404
    HttpTooManyRedirects = 12,  // the tenth response in a row was neither 200 nor 404
    HttpBusy = 13,              // with a download control: the server answered 503 or 429
};
