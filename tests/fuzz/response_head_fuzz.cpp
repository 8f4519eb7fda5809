// Fuzzes the reading and parsing of a response head against a model that reads
// it line by line. The input is the byte stream from the server; when it holds
// two NUL bytes, the texts before them are first a header name and a value
// and the rest is the stream.
#include <string.h>
#include <algorithm>
#include <vector>

#include "http/response_head.h"
#include "http/url.h"
#include "tests/fuzz/fuzz_check.h"

static const std::string::size_type npos = std::string::npos;

// Returns where the first blank line of stream ends, in either line-end style; npos without one.
static size_t HeadEnd(const std::string& stream)
{
    size_t lf = stream.find("\n\n"), crlf = stream.find("\n\r\n");
    return std::min(lf == npos ? npos : lf + 2, crlf == npos ? npos : crlf + 3);
}

// Returns the lines of head, without their line ends, up to the first blank
// line; the last line counts only when an LF ends it.
static std::vector<std::string> Lines(const std::string& head)
{
    std::vector<std::string> lines;
    for (size_t begin = 0, lf; (lf = head.find('\n', begin)) != npos; begin = lf + 1) {
        std::string line = head.substr(begin, lf - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() && !lines.empty())
            break;
        lines.push_back(line);
    }
    return lines;
}

// Returns the value of the first header line (after the status line) whose
// lower-case start is name's and a colon, without the blanks after the colon.
static std::string ValueOf(const std::vector<std::string>& lines, const std::string& name)
{
    const std::string start = AsciiLower(name) + ":";
    for (size_t i = 1; i < lines.size(); ++i)
        if (AsciiLower(lines[i].substr(0, start.size())) == start) {
            size_t value = lines[i].find_first_not_of(" \t", start.size());
            return value == npos ? std::string() : lines[i].substr(value);
        }
    return std::string();
}

static std::string SwapCase(std::string text)
{
    for (char& c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            c = (char)(c ^ 0x20);
    return text;
}

// Feeds the stream byte by byte as the launcher's receive loop does. Returns the head.
static std::string ReadHead(const std::string& stream)
{
    std::string head;
    HeadState state = HeadIncomplete;
    for (size_t i = 0; i < stream.size() && state == HeadIncomplete; ++i) {
        state = AppendHeadByte(head, stream[i]);
        FUZZ_CHECK(head.size() == i + 1);
    }
    FUZZ_CHECK(stream.compare(0, head.size(), head) == 0);
    size_t end = HeadEnd(stream);
    if (end <= MaxResponseHeadBytes) {
        FUZZ_CHECK(state == HeadComplete);
        FUZZ_CHECK(head.size() == end);
    } else if (stream.size() > MaxResponseHeadBytes) {
        // 4,096 bytes without a complete head: too long, and not a byte more is read.
        FUZZ_CHECK(state == HeadTooLong);
        FUZZ_CHECK(head.size() == MaxResponseHeadBytes + 1);
    } else {
        FUZZ_CHECK(state == HeadIncomplete);
        FUZZ_CHECK(head == stream);
    }
    return head;
}

static void CheckParse(const std::string& head)
{
    const std::vector<std::string> lines = Lines(head);
    ResponseHead parsed = {-1, 1, "unset", "unset", "unset"};
    HeadParse result = ParseResponseHead(head, parsed);
    const std::string location = ValueOf(lines, "Location");
    bool control = false;
    for (unsigned char c : location)
        control = control || c < 0x20 || c == 0x7F;
    if (control) {
        FUZZ_CHECK(result == HeadLocationRefused && parsed.location == "unset");
        return;
    }
    FUZZ_CHECK(result == HeadParsed);
    const std::string status = lines.empty() ? std::string() : lines[0];
    bool known = status.compare(0, 9, "HTTP/1.1 ") == 0 || status.compare(0, 9, "HTTP/1.0 ") == 0;
    FUZZ_CHECK(parsed.statusCode == (int32_t)(known ? StrToUl32(status.c_str() + 9) : 0));
    FUZZ_CHECK(parsed.contentLength == StrToUl32(ValueOf(lines, "Content-Length").c_str()));
    FUZZ_CHECK(parsed.location == location);
    FUZZ_CHECK(parsed.location.find_first_of(std::string("\r\n\0", 3)) == npos);
    FUZZ_CHECK(parsed.contentRange == ValueOf(lines, "Content-Range"));
    FUZZ_CHECK(parsed.retryAfter == ValueOf(lines, "Retry-After"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string name = "Location", value, stream;
    if (!SplitAtTwoNuls(data, size, name, value, stream))
        stream.assign(reinterpret_cast<const char*>(data), size);

    const std::string head = ReadHead(stream);
    CheckParse(head);
    const std::string found = ExtractHeaderValue(head, name.c_str());
    FUZZ_CHECK(found == ValueOf(Lines(head), name));
    FUZZ_CHECK(found == ExtractHeaderValue(head, SwapCase(name).c_str()));
    FUZZ_CHECK(found.find('\n') == npos);
    // Nothing after the blank line is a header, whatever the bound.
    FUZZ_CHECK(ExtractHeaderValue(stream, name.c_str()) == ValueOf(Lines(stream), name));

    // A header of its own line is found in any case; the same name inside another line is not.
    if (!name.empty() && name.find_first_of(":\r\n") == npos && value.find_first_of("\r\n") == npos) {
        const std::string planted = "HTTP/1.1 200 OK\r\nX-" + name + ": decoy\n " + name + ": decoy\r\n" +
                                    SwapCase(name) + ":" + value + "\r\n\r\n";
        size_t start = value.find_first_not_of(" \t");
        FUZZ_CHECK(ExtractHeaderValue(planted, name.c_str()) == (start == npos ? "" : value.substr(start)));
    }
    return 0;
}
