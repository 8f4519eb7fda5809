// Reading and parsing an HTTP response head.
#pragma once
#include <stdint.h>
#include <string>

// A head, blank line included, must fit in this many bytes.
enum { MaxResponseHeadBytes = 4095 };

enum HeadState { HeadIncomplete, HeadComplete, HeadTooLong };

// Appends one received byte to head. Returns HeadTooLong once head holds
// 4,096 bytes, HeadComplete when it ends with a blank line (a line end right
// after another; CR LF and a bare LF both end a line), else HeadIncomplete.
HeadState AppendHeadByte(std::string& head, char byte);

// Returns the value of the first header line of head whose name is name in
// any letter case: the rest of that line after its colon and the spaces and
// tabs after it, without the line end. Empty when no header line up to the
// first blank line has that name; the first line, the status line, has none.
std::string ExtractHeaderValue(const std::string& head, const char* name);

struct ResponseHead {
    int32_t statusCode;
    uint32_t contentLength;
    std::string location;
    std::string contentRange;   // the Content-Range value, verbatim
    std::string retryAfter;     // the Retry-After value, verbatim
};

enum HeadParse { HeadParsed, HeadLocationRefused };

// Fills parsed with the status (of a status line starting "HTTP/1.1 " or
// "HTTP/1.0 "), Content-Length, Location, Content-Range and Retry-After of
// head; 0, 0 and empty for what it lacks. Returns HeadParsed, or
// HeadLocationRefused (parsed untouched) when the Location value holds a
// control byte, which must never reach a request.
HeadParse ParseResponseHead(const std::string& head, ResponseHead& parsed);

// Returns true when a 206 answer to "Range: bytes=<from>-" carries the rest of
// the body and says so consistently: contentRange is exactly
// "bytes <from>-<total - 1>/<total>" with from < total, and contentLength is
// total - from. *total then holds the whole body's length.
bool RangeAgrees(const std::string& contentRange, uint32_t from, uint32_t contentLength, uint32_t* total);
