// The published list "md5.txt": its text, and reading it and other small files.
#include "publish/list.h"

#include <system_error>

#include "publish/new_file.h"

namespace fs = std::filesystem;

std::string ListText(const Manifest& list)
{
    std::string text;
    for (const auto& entry : list) {
        if (!text.empty())
            text += '&';
        text += entry.first;
        text += '=';
        text += entry.second;
    }
    return text;
}

int ReadWholeFile(const fs::path& path, std::string& text, uint64_t limit)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return kReadMissing;
    OpenedFile file;
    uint64_t size;
    if (file.Open(path) != 0 || file.Size(size) != 0 || size > limit)
        return kReadFailed;
    text.assign((size_t)size, '\0');
    uint64_t offset = 0;
    long long n = 1;
    while (offset < size && (n = file.ReadAt(offset, &text[(size_t)offset], (size_t)(size - offset))) > 0)
        offset += (uint64_t)n;
    // A file that changed size while it was read is read again by no one: refuse it.
    char more;
    if (n < 0 || offset != size || file.ReadAt(size, &more, 1) != 0)
        return kReadFailed;
    return kReadDone;
}

int ReadListFile(const fs::path& path, std::string& text, Manifest& list)
{
    int result = ReadWholeFile(path, text);
    if (result == kReadDone)
        list = ParseKeyValueList(text, "&", "=");
    return result;
}
