/*
 * Measures a path's folder prefix, skipping double-byte characters whose trail bytes could read as
 * separators.
 */
#include "common/path_folder.h"
#include "common/ansi_lead_byte.h"

size_t FolderLength(const char* path)
{
    size_t folder = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsAnsiLeadByte(c) && path[i + 1] != '\0') {
            ++i;
            continue;
        }
        // For example, "C:x" gives 2, and "a\b" gives 2.
        if (c == '\\' || c == '/' || (i == 1 && c == ':'))
            folder = i + 1;
    }
    return folder;
}
