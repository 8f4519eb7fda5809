// Small pieces shared by the readers of line-based release texts.
#pragma once
#include <stddef.h>
#include <string>

// Returns true for '0'-'9' and 'a'-'f'.
inline bool IsLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Returns 1 after setting *why (when given) to "line N " and what is wrong.
inline int RefuseLine(std::string* why, size_t line, const std::string& what)
{
    if (why)
        *why = "line " + std::to_string(line) + " " + what;
    return 1;
}
