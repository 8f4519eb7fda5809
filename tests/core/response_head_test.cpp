/*
 * Tests the reading of an HTTP response head. AppendHeadByte grows a head one byte at a time until
 * a blank line ends it or it grows too long. ExtractHeaderValue finds the value of one header.
 * ParseResponseHead fills a ResponseHead with the status, length, location and Retry-After.
 * RangeAgrees judges a Content-Range line.
 */
#include <gtest/gtest.h>
#include "http/response_head.h"

using namespace std::string_literals;

namespace {

// Feeds text byte by byte; returns the state after the last byte.
HeadState Feed(const std::string& text, std::string& head)
{
    // Feed stops at the first state that is not incomplete, so bytes after the blank line, such as
    // the body, are never appended.
    HeadState state = HeadIncomplete;
    for (char c : text) {
        state = AppendHeadByte(head, c);
        if (state != HeadIncomplete)
            break;
    }
    return state;
}

// A head of exactly size bytes, ending with the blank line.
std::string HeadOfSize(size_t size)
{
    // The start is 24 bytes long, so HeadOfSize(4095) adds 4067 'p' bytes before the final CR LF
    // CR LF; size must be at least 28.
    std::string start = "HTTP/1.0 200 OK\r\nX-Pad: ";
    return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
}

}  // namespace

TEST(AppendHeadByte, CompletesAtTheFirstBlankLineWithin4095Bytes)
{
    std::string head;
    EXPECT_EQ(HeadComplete, Feed("HTTP/1.0 200 OK\r\n\r\nbody", head));
    EXPECT_EQ("HTTP/1.0 200 OK\r\n\r\n", head);

    head.clear();
    // A head of 4095 bytes, blank line included, completes; at 4096 bytes it is too long, and all
    // 4096 bytes are still kept.
    EXPECT_EQ(HeadComplete, Feed(HeadOfSize(4095), head));
    EXPECT_EQ(4095u, head.size());

    head.clear();
    EXPECT_EQ(HeadTooLong, Feed(HeadOfSize(4096), head));
    EXPECT_EQ(4096u, head.size());

    head.clear();
    // The head string is the only state, so a blank line split across two calls still completes.
    EXPECT_EQ(HeadIncomplete, Feed("\r\n\r", head));
    EXPECT_EQ(HeadComplete, Feed("\n", head));

    // A bare LF ends a line too, in either place of the blank line; a bare CR does not.
    for (const char* text : {"HTTP/1.0 200 OK\nA: 1\n\n", "HTTP/1.0 200 OK\r\n\n", "HTTP/1.0 200 OK\n\r\n"}) {
        head.clear();
        EXPECT_EQ(HeadComplete, Feed(std::string(text) + "body", head));
        EXPECT_EQ(text, head);
    }
    head.clear();
    // Lone CR bytes end no line, so "\r\r\n\r\r" never forms a blank line.
    EXPECT_EQ(HeadIncomplete, Feed("HTTP/1.0 200 OK\r\r\n\r\r", head));
}

TEST(ExtractHeaderValue, TakesTheFirstLineNamedSoInAnyCase)
{
    // Location appears twice and the first wins; spaces and tabs after the colon are dropped but
    // trailing ones kept; X-Original-Content-Length does not match, since the name must start its
    // line.
    const std::string head = "HTTP/1.0 302 Found\r\nContent-Location: /c\r\nX-Original-Content-Length: 17\r\n"
                             "content-LENGTH:\t 5 \r\nLOCATION:http://x/ \nLocation: http://second/\r\n\r\n"
                             "Content-Range: bytes 0-0/1\r\n";
    EXPECT_EQ("http://x/ ", ExtractHeaderValue(head, "Location"));
    EXPECT_EQ("5 ", ExtractHeaderValue(head, "Content-Length"));
    // The status line is no header, and nothing after the blank line is one.
    EXPECT_EQ("", ExtractHeaderValue("Location: http://a/\r\nX: 1\r\n\r\n", "Location"));
    EXPECT_EQ("", ExtractHeaderValue(head, "Content-Range"));
    EXPECT_EQ("", ExtractHeaderValue(head, "Missing"));
    // An empty value, a line with no line end, and a space before the colon all give "".
    EXPECT_EQ("", ExtractHeaderValue("HTTP/1.0 200 OK\r\nKey: \r\n", "Key"));
    EXPECT_EQ("", ExtractHeaderValue("HTTP/1.0 200 OK\r\nKey: value", "Key"));
    EXPECT_EQ("", ExtractHeaderValue("HTTP/1.0 200 OK\r\nKey : value\r\n", "Key"));
}

TEST(ParseResponseHead, ReadsStatusLengthAndLocation)
{
    ResponseHead h = {};
    ASSERT_EQ(HeadParsed, ParseResponseHead("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", h));
    EXPECT_EQ(200, h.statusCode);
    EXPECT_EQ(1234u, h.contentLength);
    EXPECT_EQ("", h.location);

    ASSERT_EQ(HeadParsed, ParseResponseHead("HTTP/1.0 302 Found\r\nLocation: http://h:1/p q \r\n\r\n", h));
    EXPECT_EQ(302, h.statusCode);
    // The same h is reused, so a missing Content-Length resets the length to 0 instead of keeping
    // 1234.
    EXPECT_EQ(0u, h.contentLength);
    EXPECT_EQ("http://h:1/p q ", h.location);

    ASSERT_EQ(HeadParsed, ParseResponseHead("HTTP/1.2 200 OK\r\n\r\n", h));
    // An unknown HTTP version still parses, but with status 0.
    EXPECT_EQ(0, h.statusCode);
    // Only the status line gives the status.
    ASSERT_EQ(HeadParsed, ParseResponseHead("HTTP/1.1 abc\r\nVia: HTTP/1.0 404\r\n\r\n", h));
    EXPECT_EQ(0, h.statusCode);
}

TEST(ParseResponseHead, ReadsLengthsInAnyCaseWithOrWithoutSpace)
{
    ResponseHead h = {};
    // The length comes from the leading digits after the colon, so "5x" reads as 5.
    for (const char* line : {"content-length: 5", "Content-Length:5", "Content-Length: 5x", "CONTENT-length:  5"}) {
        ASSERT_EQ(HeadParsed, ParseResponseHead(std::string("HTTP/1.0 200 OK\n") + line + "\n\n", h));
        EXPECT_EQ(5u, h.contentLength) << line;
    }
}

TEST(ParseResponseHead, ReadsRetryAfterOnlyFromALineOfItsOwn)
{
    ResponseHead h = {};
    ASSERT_EQ(HeadParsed, ParseResponseHead("HTTP/1.1 503 Busy\r\nX-Retry-After: 60\r\nretry-after:  2\r\n\r\n", h));
    EXPECT_EQ(503, h.statusCode);
    EXPECT_EQ("2", h.retryAfter);
    ASSERT_EQ(HeadParsed, ParseResponseHead("HTTP/1.1 429 Too Many\nVia: 1.1 x Retry-After: 9\n\n", h));
    EXPECT_EQ("", h.retryAfter);
}

TEST(ParseResponseHead, ANulHidesNoOtherLine)
{
    // A NUL inside one header's value does not stop the reading of later lines.
    std::string head = std::string("HTTP/1.0 200 OK\r\nX: a") + '\0' + "b\r\nContent-Length: 9\r\nLocation: http://h/\r\n\r\n";
    ResponseHead h = {};
    ASSERT_EQ(HeadParsed, ParseResponseHead(head, h));
    EXPECT_EQ(200, h.statusCode);
    EXPECT_EQ(9u, h.contentLength);
    EXPECT_EQ("http://h/", h.location);
}

TEST(ParseResponseHead, RefusesALocationWithAControlByte)
{
    // The location is preset so each refusal can be seen to leave it unchanged.
    ResponseHead h = {302, 7, "before", ""};
    for (const std::string& bad : {"a\rX-Injected: 1"s, "a\0b"s, "a\tb"s, "a\x7f"s, "a\x1f"s, "a\r"s}) {
        EXPECT_EQ(HeadLocationRefused, ParseResponseHead("HTTP/1.0 302 Found\r\nLocation: http://h/" + bad + "\r\n\r\n", h));
        EXPECT_EQ("before", h.location);
    }
    // A bare LF ends the Location's line: what follows is a header of its own.
    ASSERT_EQ(HeadParsed, ParseResponseHead("HTTP/1.0 302 Found\nLocation: http://h/a\nX-Injected: 1\n\n", h));
    EXPECT_EQ("http://h/a", h.location);
    // Bytes above 0x7f in a Location are not control bytes, so it is accepted.
    ASSERT_EQ(HeadParsed, ParseResponseHead("HTTP/1.0 302 Found\r\nLocation: http://h/\x94\xc5\r\n\r\n", h));
}

TEST(RangeAgrees, ARangeWithoutBytesNeverAgrees)
{
    uint32_t total = 0;
    // A range whose last byte comes before its first covers no bytes, so it is refused.
    EXPECT_FALSE(RangeAgrees("bytes 20-19/20", 20, 0, &total));
}
