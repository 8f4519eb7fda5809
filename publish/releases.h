// Release folders below OUT_DIR/releases: their names, removal of old and
// unfinished ones.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Folder of the releases below OUT_DIR, and the URL path part that names one.
extern const char kReleasesFolder[];

// Returns the name of a release: the sequence number, at least six digits, "-",
// and a 12-digit content hash, for example "000002-3fa2c9d1e0b4".
std::string ReleaseName(unsigned long long sequence, const std::string& hash);

// Returns true when name is a release name; sequence then holds its number.
bool ParseReleaseName(const std::string& name, unsigned long long& sequence);

// Returns the content hash part of a release name.
std::string ReleaseHash(const std::string& name);

// The highest sequence number a release may get. A folder name or state file
// value at or beyond it is ignored, so that the next number, one higher, stays
// within it; real publishing never gets near it, and a planted name can't use
// the numbers up.
const unsigned long long kSequenceBound = 999999999;

// Returns the release folders below outDir whose sequence number is below
// kSequenceBound, oldest first. ignored, when given, receives the names of the
// other entries there, unfinished folders apart.
std::vector<std::string> ListReleases(const std::filesystem::path& outDir,
                                      std::vector<std::string>* ignored = nullptr);

// Returns the folder a release is written to before it gets its name.
std::filesystem::path TemporaryReleaseFolder(const std::filesystem::path& outDir, const std::string& name);

// Removes the temporary folders that an interrupted publish left below outDir;
// folders that others could change are left. Returns the number removed.
int RemoveTemporaryFolders(const std::filesystem::path& outDir);

// Removes the oldest releases beyond the newest keep, never one of keepAlways
// nor a folder that others could change.
// Returns the names removed.
std::vector<std::string> PruneReleases(const std::filesystem::path& outDir, size_t keep,
                                       const std::vector<std::string>& keepAlways);
