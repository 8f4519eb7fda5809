// The resource-information text: "BASEURL=" and the URL of the release that
// launchers take, read and written here only.
#pragma once
#include <filesystem>
#include <string>

#include "publish/list.h"

// The folder of the texts below OUT_DIR, and their names there: the
// resource-information text, and the preload text that names the next release.
extern const char kTextsFolder[];
extern const char kResourceInfoName[];
extern const char kPreloadInfoName[];

// Returns the path of the resource-information text, or of the preload text, in outDir.
std::filesystem::path ResourceInfoFile(const std::filesystem::path& outDir);
std::filesystem::path PreloadInfoFile(const std::filesystem::path& outDir);

// Reads the resource-information text at path as the launcher does: "BASEURL="
// and the base URL, which must end in "releases/<name>/". Returns a
// ReadResult (list.h): kReadDone with the URL and the release name,
// kReadMissing, kReadFailed when it can't be read or names no release (why
// says how).
int ReadNamedRelease(const std::filesystem::path& path, std::string& baseUrl, std::string& name,
                     std::string& why);

// Returns the base URL of a release when OUT_DIR is served at baseUrl.
std::string ReleaseUrl(const std::string& baseUrl, const std::string& release);

// Writes the resource-information text at path, "BASEURL=" and the release's
// URL, in one step. Returns 0, or 1 when it can't be written.
int WriteResourceInfo(const std::filesystem::path& path, const std::string& baseUrl, const std::string& release);
