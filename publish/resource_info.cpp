/*
 * Locates the resource-information and preload texts below OUT_DIR/1, writes the
 * resource-information text, and reads such a text back into its base URL and release name.
 * WriteResourceInfo writes "BASEURL=" followed by ReleaseUrl's result, which is exactly the shape
 * ReadNamedRelease checks. A name read back is therefore one that ParseReleaseName accepts.
 */
#include "publish/resource_info.h"

#include "publish/file_write.h"
#include "publish/list.h"
#include "publish/releases.h"

namespace fs = std::filesystem;

const char kTextsFolder[] = "1";
const char kResourceInfoName[] = "resinfo-release130.txt";
const char kPreloadInfoName[] = "preload-release130.txt";

fs::path ResourceInfoFile(const fs::path& outDir)
{
    return outDir / kTextsFolder / kResourceInfoName;
}

fs::path PreloadInfoFile(const fs::path& outDir)
{
    return outDir / kTextsFolder / kPreloadInfoName;
}

int ReadNamedRelease(const fs::path& path, std::string& baseUrl, std::string& name, std::string& why)
{
    std::string text;
    int result = ReadWholeFile(path, text);
    if (result != kReadDone) {
        why = result == kReadMissing ? "missing" : "can't be read";
        return result;
    }
    if (text.compare(0, 8, "BASEURL=") != 0) {
        why = "does not begin with \"BASEURL=\"";
        return kReadFailed;
    }
    baseUrl = text.substr(8);
    // The value ends in "releases/<name>/"; what comes before is where OUT_DIR is served.
    std::string folder = baseUrl.size() > 1 && baseUrl.back() == '/' ? baseUrl.substr(0, baseUrl.size() - 1) : "";
    size_t slash = folder.rfind('/');
    std::string parent = slash == std::string::npos ? "" : folder.substr(0, slash);
    std::string marker = std::string("/") + kReleasesFolder;
    unsigned long long sequence;
    // The marker carries a leading slash, so a parent ending in "myreleases" is refused.
    if (slash == std::string::npos || parent.size() < marker.size() ||
        parent.compare(parent.size() - marker.size(), marker.size(), marker) != 0 ||
        !ParseReleaseName(folder.substr(slash + 1), sequence)) {
        why = "base URL does not end in \"releases/<release>/\"";
        return kReadFailed;
    }
    name = folder.substr(slash + 1);
    return kReadDone;
}

std::string ReleaseUrl(const std::string& baseUrl, const std::string& release)
{
    return baseUrl + kReleasesFolder + "/" + release + "/";
}

int WriteResourceInfo(const fs::path& path, const std::string& baseUrl, const std::string& release)
{
    return WriteFileReplacing(path, "BASEURL=" + ReleaseUrl(baseUrl, release));
}
