// Apart from the rest of own_files.cpp, so that a launcher that removes no
// such files (the plain one) imports no folder search.
#include <set>
#include "common/scoped_win.h"
#include "update/own_files.h"

void RemoveOtherEntryFiles(const char* folder, const char* pattern, const char* extension, const Manifest& live,
                           const Manifest& preloaded)
{
    std::set<std::string> kept;
    for (const Manifest* list : {&live, &preloaded})
        for (const auto& entry : *list)
            kept.insert(EntryFileName(entry.first, entry.second, extension));
    WIN32_FIND_DATAA found;
    FileSearch search(FindFirstFileA((std::string(folder) + "\\" + pattern).c_str(), &found));
    if (!search.IsOpen())
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && kept.count(found.cFileName) == 0)
            DeleteFileA((std::string(folder) + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search.handle, &found));
}
