// Small pieces shared by the readers of line-based release texts.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string>

// Returns true for '0'-'9' and 'a'-'f'.
inline bool IsLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Reads a decimal number of at most maxDigits digits (19 at most), no sign,
// no leading zero (except "0" itself), not above max. Returns true and sets
// *value when text is such a number, false otherwise.
inline bool ParseDecimal(const std::string& text, size_t maxDigits, uint64_t max, uint64_t* value)
{
    if (text.empty() || text.size() > maxDigits || (text[0] == '0' && text.size() > 1))
        return false;
    uint64_t read = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        read = read * 10 + static_cast<uint64_t>(c - '0');   // 19 digits can't wrap
    }
    if (read > max)
        return false;
    *value = read;
    return true;
}

// Returns 1 after setting *why (when given) to "line N " and what is wrong.
inline int RefuseLine(std::string* why, size_t line, const std::string& what)
{
    if (why)
        *why = "line " + std::to_string(line) + " " + what;
    return 1;
}
