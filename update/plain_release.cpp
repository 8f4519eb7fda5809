/*
 * Implements the plain release check: the list is md5.txt under the base URL, and a listed .dll
 * counts as current when the system can load it by that name.
 */
#include "update/plain_release.h"
#include <windows.h>
#include "common/ansi_lead_byte.h"
#include "common/scoped_win.h"
#include "http/download.h"
#include "rules/extension.h"
#include "rules/file_name_check.h"

int PlainRelease::FetchList(const std::string& baseUrl, std::string* list)
{
    list->clear();
    // Any download failure is ListRetry, never ListRefused, so callers retry until the server
    // answers.
    return DownloadToString((baseUrl + "md5.txt").c_str(), *list) == 0 ? ListAccepted : ListRetry;
}

bool PlainRelease::TakesLibraryAsCurrent(const std::string& name) const
{
    if (!IsLibraryName(name))
        return false;
    LoadedLibrary module(LoadLibraryA(name.c_str()));
    return module.IsOpen();
}

std::unique_ptr<ReleaseCheck> PlainRelease::NextRelease() const
{
    return std::unique_ptr<ReleaseCheck>(new PlainRelease);
}

bool IsLibraryName(const std::string& name)
{
    // Names leaving the working directory go to UpdateFile, which refuses them.
    return ExtensionEqualsIgnoringCase(NameExtension(name, IsAnsiLeadByte), ".dll", IsAnsiLeadByte) &&
           IsSafeFileName(name, IsAnsiLeadByte);
}
