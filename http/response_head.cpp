#include "http/response_head.h"
#include <string.h>
#include "http/url.h"

namespace {

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Returns where the line starting at begin ends, before its CR LF or bare LF,
// and sets *next to the start of the following line; returns npos (and sets
// *next to npos) when no LF ends the line.
size_t LineEnd(const std::string& head, size_t begin, size_t* next)
{
    size_t lf = head.find('\n', begin);
    *next = lf == std::string::npos ? lf : lf + 1;
    return lf != std::string::npos && lf > begin && head[lf - 1] == '\r' ? lf - 1 : lf;
}

// Returns true when the line head[begin, end) is name, in any letter case, and a colon.
bool IsNamed(const std::string& head, size_t begin, size_t end, const char* name, size_t length)
{
    if (end - begin <= length || head[begin + length] != ':')
        return false;
    for (size_t i = 0; i < length; ++i)
        if (FoldAscii(head[begin + i]) != FoldAscii(name[i]))
            return false;
    return true;
}

// Returns true when text holds a byte below 0x20 (CR, LF, NUL, tab...) or DEL.
bool HasControlByte(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

}  // namespace

HeadState AppendHeadByte(std::string& head, char byte)
{
    head += byte;
    const size_t n = head.size();
    if (n > MaxResponseHeadBytes)
        return HeadTooLong;
    if (byte == '\n' && n >= 2 && (head[n - 2] == '\n' || (n >= 3 && head[n - 2] == '\r' && head[n - 3] == '\n')))
        return HeadComplete;
    return HeadIncomplete;
}

std::string ExtractHeaderValue(const std::string& head, const char* name)
{
    const size_t length = strlen(name);
    size_t begin;
    LineEnd(head, 0, &begin);   // the status line
    while (begin != std::string::npos) {
        size_t next;
        size_t end = LineEnd(head, begin, &next);
        if (end == std::string::npos || end == begin)
            break;
        if (IsNamed(head, begin, end, name, length)) {
            size_t start = begin + length + 1;
            while (start < end && (head[start] == ' ' || head[start] == '\t'))
                ++start;
            return head.substr(start, end - start);
        }
        begin = next;
    }
    return std::string();
}

HeadParse ParseResponseHead(const std::string& head, ResponseHead& parsed)
{
    ResponseHead read;
    size_t next;
    const std::string statusLine = head.substr(0, LineEnd(head, 0, &next));
    uint32_t status = 0;
    if (next != std::string::npos &&
        (statusLine.compare(0, 9, "HTTP/1.1 ") == 0 || statusLine.compare(0, 9, "HTTP/1.0 ") == 0))
        status = StrToUl32(statusLine.c_str() + 9);
    read.statusCode = static_cast<int32_t>(status);
    read.contentLength = StrToUl32(ExtractHeaderValue(head, "Content-Length").c_str());
    read.location = ExtractHeaderValue(head, "Location");
    read.contentRange = ExtractHeaderValue(head, "Content-Range");
    read.retryAfter = ExtractHeaderValue(head, "Retry-After");
    // The Location becomes the next request line: a CR or LF in it would add headers.
    if (HasControlByte(read.location))
        return HeadLocationRefused;
    parsed = read;
    return HeadParsed;
}

// Reads 1 to 10 decimal digits at *p, up to 0xFFFFFFFF, and moves *p past them.
// Returns true when there was such a number.
static bool ReadNumber(const char** p, uint64_t* value)
{
    const char* start = *p;
    *value = 0;
    while (**p >= '0' && **p <= '9' && *p - start < 10)
        *value = *value * 10 + static_cast<uint64_t>(*(*p)++ - '0');
    return *p > start && *value <= 0xFFFFFFFFu && !(**p >= '0' && **p <= '9');
}

bool RangeAgrees(const std::string& contentRange, uint32_t from, uint32_t contentLength, uint32_t* total)
{
    static const char Unit[] = "bytes ";
    if (contentRange.compare(0, sizeof Unit - 1, Unit) != 0)
        return false;
    const char* p = contentRange.c_str() + sizeof Unit - 1;
    uint64_t first, last, length;
    if (!ReadNumber(&p, &first) || *p++ != '-' || !ReadNumber(&p, &last) || *p++ != '/' ||
        !ReadNumber(&p, &length) || p != contentRange.c_str() + contentRange.size())
        return false;
    // first <= last: a range ending before it starts has no bytes, and a 206
    // without a length would be read to the connection's end.
    if (first != from || first > last || last + 1 != length || length - first != contentLength)
        return false;
    *total = static_cast<uint32_t>(length);
    return true;
}
