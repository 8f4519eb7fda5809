// The signed statement of a release ("SHA256SUMS"): a first line
// "# korvan release N", then for each file "<64 lower-case hex>  <name>\n"
// and right after it "# size <bytes>  <name>\n", a comment that sha256sum -c
// skips. One reader and one writer for the launcher and the publisher.
#pragma once
#include <stdint.h>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "rules/key_value_list.h"

struct ReleaseSums {
    uint32_t release = 0;
    // Name (bytes, exactly as listed) to its 64-digit SHA-256 text.
    std::map<std::string, std::string, ByteOrder> sums;
    // Name to its size in bytes: every name of sums, except in a statement
    // read by ParseOlderReleaseSums.
    std::map<std::string, uint64_t, ByteOrder> sizes;
};

// One file a statement names.
struct ReleaseFile {
    std::string name;
    std::string sha256;   // 64 lower-case hex digits
    uint64_t size = 0;
};

// Reads a release number: 1 to 10 decimal digits, no sign, no leading zero
// (except "0" itself), at most 4294967295. Returns true and sets *number when
// text is such a number, false otherwise.
bool ParseReleaseNumber(const std::string& text, uint32_t* number);

// Parses text into *out. Returns 0 when it is well formed, 1 otherwise: the
// first line missing or not "# korvan release N", a line without its LF, a
// CR anywhere, a sum that is not 64 lower-case hex digits, a separator other
// than two spaces, an empty name, a name listed twice, or a sum line not
// followed by the size line of its name (1 to 19 decimal digits, no leading
// zero). When why is given, a refusal says there which line is wrong and how.
int ParseReleaseSums(const std::string& text, ReleaseSums* out, std::string* why = nullptr);

// The same, also taking sum lines without their size line, as statements
// written before sizes read: for the publisher's numbering and reuse of the
// releases it kept, never for what a launcher downloads.
int ParseOlderReleaseSums(const std::string& text, ReleaseSums* out);

// Returns the statement of release for files, in the order given:
// "# korvan release N", then the sum line and the size line of each, every
// line ending in LF.
std::string ReleaseSumsText(uint32_t release, const std::vector<ReleaseFile>& files);
